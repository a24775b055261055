#!/usr/bin/python3
"""Reads an .xlsx file back through openpyxl (Debian python3-openpyxl) and prints it as JSON: sheets in order
with their state, cells (value, type, formula and resolved style), merged ranges and column settings. A formula
cell gives both its formula and the result stored with it."""
import json
import sys

import openpyxl


def colour(c):
    if c is None:
        return None
    if c.type == 'rgb':
        return c.rgb
    if c.type == 'theme':
        return 'theme:%d' % c.theme
    if c.type == 'indexed':
        return 'indexed:%d' % c.indexed
    return None


def side(s):
    return {'style': s.style, 'color': colour(s.color)} if s is not None and s.style else None


def style(obj):
    """The resolved style of a cell or a column: number format, font, fill, border and alignment."""
    f, fill, b, a = obj.font, obj.fill, obj.border, obj.alignment
    fg = getattr(fill, 'fgColor', None)
    border = {}
    for name in ('left', 'right', 'top', 'bottom', 'diagonal'):
        s = side(getattr(b, name))
        if s:
            border[name] = s
    border['diagonalUp'] = bool(b.diagonalUp)
    border['diagonalDown'] = bool(b.diagonalDown)
    pattern = getattr(fill, 'patternType', None)
    return {'numFmt': obj.number_format,
            'font': {'bold': bool(f.b), 'italic': bool(f.i), 'underline': f.u, 'strike': bool(f.strike),
                     'color': colour(f.color), 'name': f.name, 'size': float(f.sz) if f.sz else None},
            # openpyxl gives every fill a default foreground; only a pattern shows it
            'fill': {'pattern': pattern or 'none', 'color': colour(fg) if pattern else None},
            'border': border,
            'horizontal': a.horizontal, 'vertical': a.vertical, 'wrap': bool(a.wrap_text)}


def value_of(v):
    if isinstance(v, bool) or v is None or isinstance(v, str):
        return v
    if isinstance(v, (int, float)):
        return float(v)
    return str(v)


def main(path):
    book = openpyxl.load_workbook(path)                  # formulas as written
    results = openpyxl.load_workbook(path, data_only=True)  # the results stored with them
    out = {'sheets': []}
    for ws in book.worksheets:
        rs = results[ws.title]
        cells = {}
        # the cells the file holds (not the whole used range: one far corner cell would make it huge)
        for c in sorted(ws._cells.values(), key=lambda c: (c.row, c.column)):
            if c.value is None and not c.has_style:
                continue
            formula = None
            value = c.value
            if c.data_type == 'f':
                text = value if isinstance(value, str) else getattr(value, 'text', '')
                formula = text[1:] if text.startswith('=') else text
                value = rs[c.coordinate].value
            cells[c.coordinate] = {'v': value_of(value), 't': c.data_type, 'f': formula, 'style': style(c)}
        cols = []
        for d in sorted(ws.column_dimensions.values(), key=lambda d: d.min or 0):
            if not d.min:
                continue
            cols.append({'min': d.min, 'max': d.max,
                         'width': float(d.width) if d.customWidth else None,
                         'style': style(d) if d.has_style else None})
        out['sheets'].append({'name': ws.title, 'state': ws.sheet_state, 'cells': cells,
                              'merges': [str(m) for m in ws.merged_cells.ranges],
                              'cols': cols,
                              'selected': bool(ws.sheet_view.tabSelected)})
    json.dump(out, sys.stdout, ensure_ascii=False)


if __name__ == '__main__':
    main(sys.argv[1])
