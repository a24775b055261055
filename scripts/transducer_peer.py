#!/usr/bin/python3
"""A simulated scale transducer on a pseudo-terminal, for trying Bolvanta without a scale.

Prints the device path of the terminal (give it to Bolvanta as the port device) and answers as a
transducer of the chosen type: the weight rises to the target and settles there. A zero command
of the type sets the scale to zero.

    scripts/transducer_peer.py --type 2 --weight 24.5 [--address 1] [--decimals 2] [--rise 3]
        [--log FILE]       every command received, one line of hexadecimal pairs each
        [--decimal-text]   type 11 sends its digits with a decimal point ("05.4200=")
        [--junk]           a few bytes of noise before every frame
        [--pace MS]        the bytes go out one by one, MS milliseconds apart
        [--hangup-after S] the line hangs up after S seconds (the process stays)
    SIGUSR1 hangs the line up at once (the process stays).
"""
import argparse
import os
import pty
import select
import signal
import sys
import time
import tty

DLE = 0x10


def packed(value, digits):
    """Least significant digit first, one digit per byte (MIDL)."""
    out = []
    for _ in range(digits):
        out.append(value % 10)
        value //= 10
    return bytes(out)


class Peer:
    def __init__(self, args):
        self.type = args.type
        self.address = args.address
        self.decimals = args.decimals
        self.target = args.weight
        self.rise = args.rise
        self.decimal_text = args.decimal_text
        self.start = time.monotonic()

    def zero(self):
        self.target = 0.0
        self.start = time.monotonic() - self.rise

    def weight(self):
        t = time.monotonic() - self.start
        if t >= self.rise:
            return self.target, True
        return round(self.target * t / self.rise, self.decimals), False

    def scaled(self, w):
        return int(round(abs(w) * 10 ** self.decimals))

    # ---- frames ------------------------------------------------------------------------------
    def type1_escape(self, frame):
        out = bytearray()
        for i, b in enumerate(frame):
            if 0 < i < len(frame) - 1 and b in (DLE, 0x03, 0xFF):
                out += bytes([DLE, (~b) & 0xFF])
            else:
                out.append(b)
        return bytes(out)

    def type1_ident(self):
        f = bytearray(b'\x20' * 14)
        f[0], f[1], f[2], f[3] = 0xFF, 0x20, 0x20 + self.address, ord('I')
        f[10] = ord('^')
        f[-1] = 0x03
        return self.type1_escape(f)

    def type1_answer(self):
        w, stable = self.weight()
        raw = self.scaled(w) & 0xFFFF
        if w < 0:
            raw = (-self.scaled(w)) & 0xFFFF
        f = bytearray(b'\x20' * 32)
        f[0], f[1], f[2], f[3] = 0xFF, 0x20, 0x20 + self.address, ord('?')
        f[8], f[9] = raw >> 8, raw & 0xFF
        f[16] = 0x04 if stable else 0x00
        f[-1] = 0x03
        return self.type1_escape(f)

    def cas_line(self):
        w, stable = self.weight()
        head = b'ST,GS,   ' if stable else b'US,GS,   '
        return head + (b'-' if w < 0 else b'+') + ('%7.2f' % abs(w)).encode() + b' kg\r\n'

    def is_zero(self, command):
        t = self.type
        if t == 1:
            return len(command) >= 4 and command[3] == 0x4B
        if t == 2:
            return command == b'CDL;'
        if t == 3:
            return command[2:3] == b'\xC0'
        return t in (6, 10, 12) and command == b'\r'

    def answer(self, command):
        t = self.type
        if self.is_zero(command):
            self.zero()
            if t != 1:
                return b''
        w, stable = self.weight()
        if t == 1:
            if len(command) >= 4 and command[3] == 0x49:
                return self.type1_ident()
            return self.type1_answer()
        if t == 2 and command.startswith(b'MSV?'):
            return ('%.*f,t\n' % (self.decimals, w)).encode()
        if t == 3 and command[2:3] == b'\xC3':
            n = self.scaled(w)
            digits = '%06d' % n
            b4 = int(digits[4:6], 16)
            b5 = int(digits[2:4], 16)
            b6 = int(digits[0:2], 16)
            sign = (8 if w < 0 else 0) + (1 if stable else 0)
            b7 = (sign << 4) | self.decimals
            return bytes([0xFF, self.address, 0xC3, b4, b5, b6, b7, 0x00, 0xFF, 0xFF])
        if t == 5:
            return self.cas_line()
        if t == 6 and command == bytes([DLE]):
            return b'=' + ('%7.2f' % w).encode() + b'\r'
        if t in (10, 12) and command == b'\n':
            body = packed(self.scaled(w), 6)
            if t == 10:
                return body + bytes(12)
            return body + bytes(12) + b'\r\n'
        return b''

    def unsolicited(self):
        t = self.type
        w, stable = self.weight()
        if t == 4:
            return self.cas_line()
        if t == 7:
            return b' ' + ('%7.2f' % w).encode() + bytes([0x02 if stable else 0x00]) + b'kg\r'
        if t == 11:
            if self.decimal_text:
                digits = ('%07.*f' % (self.decimals, abs(w)))[-7:][::-1]
            else:
                digits = ('%07d' % int(round(abs(w))))[::-1]
            if w < 0:
                digits = digits[:6] + '-'
            return digits.encode() + b'='
        if t == 18:
            n = self.scaled(w)
            return b'\x02' + (b'-' if w < 0 else b'+') + ('%06d' % n).encode() + str(self.decimals).encode() + b'kg\x03'
        return b''


class Line:
    """The master side of the terminal: paced output, noise, the log of what came in, hang-up."""

    JUNK = b'*#\x7f'

    def __init__(self, master, args):
        self.master = master
        self.pace = args.pace / 1000.0
        self.junk = args.junk
        self.log = open(args.log, 'a', buffering=1) if args.log else None
        self.out = bytearray()
        self.next_byte = 0.0

    def send(self, frame):
        if not frame or self.master is None:
            return
        if self.junk:
            self.out += self.JUNK
        self.out += frame
        self.flush()

    def flush(self):
        while self.out and self.master is not None:
            if not self.pace:
                n = os.write(self.master, bytes(self.out))
                del self.out[:n]
                continue
            now = time.monotonic()
            if now < self.next_byte:
                return
            os.write(self.master, bytes(self.out[:1]))
            del self.out[:1]
            self.next_byte = now + self.pace

    def received(self, command):
        if self.log:
            self.log.write(' '.join('%02X' % b for b in command) + '\n')

    def hang_up(self):
        os.close(self.master)
        self.master = None
        self.out.clear()
        if self.log:
            self.log.write('hangup\n')


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument('--type', type=int, default=2, choices=[1, 2, 3, 4, 5, 6, 7, 10, 11, 12, 18])
    p.add_argument('--weight', type=float, default=24.5, help='settled weight in tonnes')
    p.add_argument('--address', type=int, default=1)
    p.add_argument('--decimals', type=int, default=2)
    p.add_argument('--rise', type=float, default=3.0, help='seconds until the weight settles')
    p.add_argument('--log', help='file that gets every command received')
    p.add_argument('--decimal-text', action='store_true', help='type 11 sends a decimal point')
    p.add_argument('--junk', action='store_true', help='noise before every frame')
    p.add_argument('--pace', type=float, default=0, help='milliseconds between the bytes sent')
    p.add_argument('--hangup-after', type=float, default=0, help='seconds until the line hangs up')
    args = p.parse_args()
    peer = Peer(args)

    master, slave = pty.openpty()
    tty.setraw(slave)
    print(os.ttyname(slave), flush=True)
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))
    signal.signal(signal.SIGINT, lambda *_: sys.exit(0))
    line = Line(master, args)
    hang_up_at = time.monotonic() + args.hangup_after if args.hangup_after > 0 else None

    def hang_up_now(*_):
        nonlocal hang_up_at
        hang_up_at = time.monotonic()

    signal.signal(signal.SIGUSR1, hang_up_now)
    pending = b''
    next_push = time.monotonic()
    while True:
        if line.master is None:
            time.sleep(0.2)
            continue
        if hang_up_at is not None and time.monotonic() >= hang_up_at:
            # the device side closes; only the program's end of the terminal is left
            os.close(slave)
            line.hang_up()
            continue
        wait = 0.05 if not line.out else max(0.0, min(0.05, line.next_byte - time.monotonic()))
        ready, _, _ = select.select([master], [], [], wait)
        if ready:
            try:
                pending += os.read(master, 255)
            except OSError:
                time.sleep(0.05)
                continue
            # commands end differently per type; answer each one as it completes
            while pending:
                cmd, pending = split_command(args.type, pending)
                if cmd is None:
                    break
                line.received(cmd)
                line.send(peer.answer(cmd))
        line.flush()
        now = time.monotonic()
        if now >= next_push:
            # a paced line sends the next frame only when the last one is out
            if not line.out:
                line.send(peer.unsolicited())
            next_push = now + 0.2


def split_command(ptype, data):
    """One whole command from the start of data, or (None, data) when more is needed."""
    if ptype == 1:
        # poll and identification are 6 bytes, the zero poll (0x4B 0x41) 7
        if len(data) < 4:
            return None, data
        n = 7 if data[3] == 0x4B else 6
        return (data[:n], data[n:]) if len(data) >= n else (None, data)
    if ptype == 2:
        end = data.find(b';')
        return (data[:end + 1], data[end + 1:]) if end >= 0 else (None, data)
    if ptype == 3:
        end = data.find(b'\xFF\xFF')
        return (data[:end + 2], data[end + 2:]) if end >= 0 else (None, data)
    return data[:1], data[1:]


if __name__ == '__main__':
    main()
