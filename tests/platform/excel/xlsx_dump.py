#!/usr/bin/env python3
"""Reads an .xlsx file back as JSON: sheets in order with their state, cells (value, type, formula and
resolved style), merged ranges and column settings. Only the standard library (zipfile, ElementTree)."""
import json
import sys
import zipfile
import xml.etree.ElementTree as ET

NS = {'m': 'http://schemas.openxmlformats.org/spreadsheetml/2006/main',
      'r': 'http://schemas.openxmlformats.org/officeDocument/2006/relationships',
      'p': 'http://schemas.openxmlformats.org/package/2006/relationships'}
RID = '{%s}id' % NS['r']


def text_of(el):
    return ''.join(t.text or '' for t in el.iter('{%s}t' % NS['m']))


def colour(el):
    if el is None:
        return None
    return el.get('rgb') or (('theme:' + el.get('theme')) if el.get('theme') else None) or \
        (('indexed:' + el.get('indexed')) if el.get('indexed') else None)


def styles(z):
    if 'xl/styles.xml' not in z.namelist():
        return []
    root = ET.fromstring(z.read('xl/styles.xml'))
    numfmts = {n.get('numFmtId'): n.get('formatCode') for n in root.findall('m:numFmts/m:numFmt', NS)}
    fonts = []
    for f in root.findall('m:fonts/m:font', NS):
        u = f.find('m:u', NS)
        fonts.append({'bold': f.find('m:b', NS) is not None, 'italic': f.find('m:i', NS) is not None,
                      'underline': (u.get('val') or 'single') if u is not None else None,
                      'strike': f.find('m:strike', NS) is not None,
                      'color': colour(f.find('m:color', NS)),
                      'name': (f.find('m:name', NS).get('val') if f.find('m:name', NS) is not None else None),
                      'size': float(f.find('m:sz', NS).get('val')) if f.find('m:sz', NS) is not None else None})
    fills = []
    for f in root.findall('m:fills/m:fill', NS):
        p = f.find('m:patternFill', NS)
        fills.append({'pattern': p.get('patternType') if p is not None else None,
                      'color': colour(p.find('m:fgColor', NS)) if p is not None else None})
    borders = []
    for b in root.findall('m:borders/m:border', NS):
        d = {}
        for side in ('left', 'right', 'top', 'bottom', 'diagonal'):
            s = b.find('m:' + side, NS)
            if s is not None and s.get('style'):
                d[side] = {'style': s.get('style'), 'color': colour(s.find('m:color', NS))}
        d['diagonalUp'] = b.get('diagonalUp') == '1'
        d['diagonalDown'] = b.get('diagonalDown') == '1'
        borders.append(d)
    xfs = []
    for x in root.findall('m:cellXfs/m:xf', NS):
        a = x.find('m:alignment', NS)
        nid = x.get('numFmtId', '0')
        xfs.append({'numFmt': numfmts.get(nid, '@' if nid == '49' else ('General' if nid == '0' else nid)),
                    'font': fonts[int(x.get('fontId', '0'))], 'fill': fills[int(x.get('fillId', '0'))],
                    'border': borders[int(x.get('borderId', '0'))],
                    'horizontal': a.get('horizontal') if a is not None else None,
                    'vertical': a.get('vertical') if a is not None else None,
                    'wrap': (a.get('wrapText') == '1') if a is not None else False})
    return xfs


def main(path):
    z = zipfile.ZipFile(path)
    xfs = styles(z)
    shared = []
    if 'xl/sharedStrings.xml' in z.namelist():
        shared = [text_of(si) for si in ET.fromstring(z.read('xl/sharedStrings.xml')).findall('m:si', NS)]
    book = ET.fromstring(z.read('xl/workbook.xml'))
    rels = {r.get('Id'): r.get('Target') for r in ET.fromstring(z.read('xl/_rels/workbook.xml.rels'))}
    out = {'sheets': []}
    for s in book.findall('m:sheets/m:sheet', NS):
        target = rels[s.get(RID)]
        target = target.lstrip('/') if target.startswith('/') else 'xl/' + target
        root = ET.fromstring(z.read(target))
        cells = {}
        for c in root.iter('{%s}c' % NS['m']):
            t = c.get('t', 'n')
            v = c.find('m:v', NS)
            f = c.find('m:f', NS)
            value = None
            if t == 's' and v is not None:
                value = shared[int(v.text)]
            elif t == 'inlineStr':
                value = text_of(c.find('m:is', NS))
            elif t in ('str', 'e') and v is not None:
                value = v.text or ''
            elif t == 'b' and v is not None:
                value = v.text == '1'
            elif v is not None and v.text is not None:
                value = float(v.text)
            cells[c.get('r')] = {'v': value, 't': t, 'f': f.text if f is not None else None,
                                 'style': xfs[int(c.get('s', '0'))] if xfs else None}
        cols = []
        for col in root.findall('m:cols/m:col', NS):
            cols.append({'min': int(col.get('min')), 'max': int(col.get('max')),
                         'width': float(col.get('width')) if col.get('width') else None,
                         'style': xfs[int(col.get('style'))] if col.get('style') and xfs else None})
        sel = root.find('m:sheetViews/m:sheetView', NS)
        out['sheets'].append({'name': s.get('name'), 'state': s.get('state', 'visible'), 'cells': cells,
                              'merges': [m.get('ref') for m in root.findall('m:mergeCells/m:mergeCell', NS)],
                              'cols': cols,
                              'selected': sel is not None and sel.get('tabSelected') == '1'})
    json.dump(out, sys.stdout, ensure_ascii=False)


if __name__ == '__main__':
    main(sys.argv[1])
