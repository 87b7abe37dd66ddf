#!/usr/bin/env python3
"""Benchmarks of hartprobe (not tests; they report figures, they assert nothing).

1. Answer latency: from the last byte of an answer written on a pseudo-terminal to its status
   line on hartprobe's standard output. The serial component ends a chunk after ReadInterval
   (150 ms) of silence, so the figure to compare is latency - 150 ms (budget: 10 ms).
2. CPU used by the whole program while it waits 2000 ms for a silent device (budget: under 1 %
   of one core).

usage: probe_bench.py [BUILD_BIN_DIR]   (default: build/bin beside this script's repository)
"""
import os, pty, resource, select, shutil, subprocess, sys, tempfile, termios, time, tty

BIN = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else
                      os.path.join(os.path.dirname(__file__), '..', '..', 'build', 'bin'))
PROTOCOL = b'''<p><commands><c><id>0</id><desc>x</desc></c></commands>
<statuses><s id="0">ok</s></statuses></p>'''


def setup():
    folder = tempfile.mkdtemp(prefix='probe-bench-')
    shutil.copy(os.path.join(BIN, 'hartprobe'), folder)
    with open(os.path.join(folder, 'Protocol.xml'), 'wb') as f:
        f.write(PROTOCOL)
    master, slave = pty.openpty()
    tty.setraw(slave)
    os.symlink(os.ttyname(slave), os.path.join(folder, 'COM1'))
    return folder, master, slave


def start(folder):
    env = dict(os.environ, QT_LOGGING_RULES='*=false', LANG='C.UTF-8')
    return subprocess.Popen([os.path.join(folder, 'hartprobe')], cwd=folder, env=env,
                            stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)


def read_request(master, timeout=5.0):
    got, end = b'', time.time() + timeout
    while time.time() < end:
        r, _, _ = select.select([master], [], [], 0.05)
        if r:
            got += os.read(master, 4096)
        elif got:
            return got
    return got


def latency(runs=10):
    folder, master, slave = setup()
    probe = start(folder)
    probe.stdin.write(b'cf s\n')
    probe.stdin.flush()
    results = []
    out = b''
    for i in range(runs):
        probe.stdin.write(b's 0\n0\n')
        probe.stdin.flush()
        read_request(master)
        answer = bytes.fromhex('FFFFFFFFFF0600000200') + b'\x00' + bytes([0x04])
        os.write(master, answer)
        termios.tcdrain(master)
        sent = time.perf_counter()
        wanted = out.count(b'ok\n') + 1
        while out.count(b'ok\n') < wanted:
            r, _, _ = select.select([probe.stdout], [], [], 5)
            if not r:
                break
            out += os.read(probe.stdout.fileno(), 4096)
        results.append((time.perf_counter() - sent) * 1000)
    probe.stdin.write(b'q\n')
    probe.stdin.flush()
    probe.wait(10)
    shutil.rmtree(folder)
    return results


def idle_cpu(timeouts=3):
    folder, master, slave = setup()
    probe = start(folder)
    begin = time.perf_counter()
    probe.stdin.write(b'cf s\ns 0 %d 0\n0\nq\n' % timeouts)
    probe.stdin.flush()
    probe.stdin.close()
    _, status, usage = os.wait4(probe.pid, 0)
    elapsed = time.perf_counter() - begin
    shutil.rmtree(folder)
    return usage.ru_utime + usage.ru_stime, elapsed


if __name__ == '__main__':
    lat = latency()
    lat.sort()
    print('answer latency (last byte -> status line), ms: min %.1f median %.1f max %.1f'
          % (lat[0], lat[len(lat) // 2], lat[-1]))
    print('  minus ReadInterval 150 ms: median %.1f ms, max %.1f ms'
          % (lat[len(lat) // 2] - 150, lat[-1] - 150))
    cpu, elapsed = idle_cpu()
    print('CPU of a run with three 2000 ms time-outs: %.3f s in %.1f s = %.2f %% of one core'
          % (cpu, elapsed, 100 * cpu / elapsed))
    base_cpu, base_elapsed = idle_cpu(0)
    print('  without the start-up and shut-down (%.3f s): %.2f %% of one core'
          % (base_cpu, 100 * (cpu - base_cpu) / (elapsed - base_elapsed)))
