#!/usr/bin/python3
"""Independent Modbus slave for the end-to-end tests: pymodbus serving Modbus RTU or Modbus
ASCII frames over plain TCP (no MBAP header, as a serial-to-Ethernet gateway passes them) or
over a serial line (one end of a socat pty pair), or Modbus TCP (MBAP header, unit id = slave
id) over TCP.

  modbus_slave.py --framing rtu|ascii|socket --tcp [--port N]
  modbus_slave.py --framing rtu|ascii --serial PATH

With --tcp it binds 127.0.0.1 (port 0: any free one) and prints "PORT <n>" with the port it
really got; a port that cannot be bound ends the script with an error instead. "READY" follows
once requests are served. SIGTERM ends it.

Seeded tables, the same for both framings (addresses as sent, zero_mode):

  slave 1 holding   0 S16 -1234 | 1 U16 54321 | 2-3 L32 -123456789 | 4-5 UL32 3000000000
                    6-7 F32 123.456 | 8 U16 42 | 9 U16 7                 (10 registers)
  slave 1 input     0 S16 -2 | 1 U16 40000 | 2-3 L32 -7 | 4-5 UL32 4294967295
                    6-7 F32 -45.5                                         (8 registers)
  slave 1 coils     1 0 1 1 0 0 1 0
  slave 1 discrete  0 1 1 0 1 0 0 1
  slave 2 holding   0 U16 2222 | 1 U16 65535 | 2-3 L32 100000 | 4-5 UL32 2147483648
                    6-7 F32 0.5 | 8 U16 2                                 (9 registers)
  slave 2 input     0 U16 3333 | 1 S16 -3333                              (2 registers)
  slave 2 coils     0 1 1 0 1 0 0 0
  slave 4 holding   0-3 the words 0123 4567 89AB CDEF | 4-7 F64 -1234.5678 ABCD
                    8-11 the same CDAB | 12-15 BADC | 16-19 DCBA | 20-21 F32 123.456 DCBA
                    22-25 FFFF FFFF FFFF FFFF                            (26 registers)

32-bit values are two registers, the high word first, unless a word order is named: the
value's bytes A (most significant) to D, or A to H for 64 bits, as they arrive (CDAB is
the low word first; BADC and DCBA swap the bytes of each register). Addresses past a
table's end are answered with exception 2 (ILLEGAL DATA ADDRESS): the data blocks are
exactly that long. Slave ids other than 1, 2 and 4 get no answer.
"""

import argparse
import asyncio
import signal
import struct
import sys

from pymodbus.datastore import (
    ModbusSequentialDataBlock,
    ModbusServerContext,
    ModbusSlaveContext,
)
from pymodbus.framer.ascii_framer import ModbusAsciiFramer
from pymodbus.framer.rtu_framer import ModbusRtuFramer
from pymodbus.framer.socket_framer import ModbusSocketFramer
from pymodbus.server.async_io import ModbusSerialServer, ModbusTcpServer


def s16(value):
    return [value & 0xFFFF]


def u32(value):
    value &= 0xFFFFFFFF
    return [value >> 16, value & 0xFFFF]


def f32(value):
    return list(struct.unpack(">HH", struct.pack(">f", value)))


def ordered(fmt, value, order):
    """The registers of a packed value in a word order."""
    data = struct.pack(">" + fmt, value)
    words = [data[i : i + 2] for i in range(0, len(data), 2)]
    if order in ("BADC", "DCBA"):
        words = [w[::-1] for w in words]
    if order in ("CDAB", "DCBA"):
        words.reverse()
    return [int.from_bytes(w, "big") for w in words]


SEEDS = {
    1: {
        "hr": s16(-1234) + [54321] + u32(-123456789) + u32(3000000000) + f32(123.456) + [42, 7],
        "ir": s16(-2) + [40000] + u32(-7) + u32(4294967295) + f32(-45.5),
        "co": [1, 0, 1, 1, 0, 0, 1, 0],
        "di": [0, 1, 1, 0, 1, 0, 0, 1],
    },
    2: {
        "hr": [2222, 65535] + u32(100000) + u32(2147483648) + f32(0.5) + [2],
        "ir": [3333] + s16(-3333),
        "co": [0, 1, 1, 0, 1, 0, 0, 0],
    },
    4: {
        "hr": [0x0123, 0x4567, 0x89AB, 0xCDEF]
        + sum((ordered("d", -1234.5678, o) for o in ("ABCD", "CDAB", "BADC", "DCBA")), [])
        + ordered("f", 123.456, "DCBA")
        + [0xFFFF] * 4,
        "ir": [0],
        "co": [0],
    },
}


def block(values):
    return ModbusSequentialDataBlock(0, list(values))


def make_context():
    slaves = {
        unit: ModbusSlaveContext(
            di=block(bool(d) for d in seed.get("di", [0] * 8)),
            co=block(bool(c) for c in seed["co"]),
            hr=block(seed["hr"]),
            ir=block(seed["ir"]),
            zero_mode=True,
        )
        for unit, seed in SEEDS.items()
    }
    return ModbusServerContext(slaves=slaves, single=False)


def say(text):
    print(text, flush=True)


async def serve_tcp(server, stop):
    task = asyncio.create_task(server.serve_forever())
    await asyncio.wait({task, server.serving}, return_when=asyncio.FIRST_COMPLETED)
    if not server.serving.done():
        task.result()  # the bind failed: raise its error
        raise RuntimeError("the server ended before serving")
    listener = server.server
    for _ in range(1000):
        if listener.is_serving():
            break
        await asyncio.sleep(0.001)
    say(f"PORT {listener.sockets[0].getsockname()[1]}")
    say("READY")
    await stop.wait()
    await server.shutdown()
    task.cancel()


async def serve_serial(server, stop):
    await server.start()
    if server.transport is None:
        raise RuntimeError(f"cannot open {server.device}")
    say("READY")
    await stop.wait()
    await server.shutdown()


async def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--framing", choices=("rtu", "ascii", "socket"), required=True)
    line = parser.add_mutually_exclusive_group(required=True)
    line.add_argument("--tcp", action="store_true")
    line.add_argument("--serial", metavar="PATH")
    parser.add_argument("--port", type=int, default=0)
    args = parser.parse_args()

    loop = asyncio.get_running_loop()
    stop = asyncio.Event()
    loop.add_signal_handler(signal.SIGTERM, stop.set)
    loop.add_signal_handler(signal.SIGINT, stop.set)

    framer = {"rtu": ModbusRtuFramer, "ascii": ModbusAsciiFramer, "socket": ModbusSocketFramer}[
        args.framing
    ]
    context = make_context()
    if args.tcp:
        # Reuse: a restart on the same port must not wait for the old connection's TIME_WAIT.
        server = ModbusTcpServer(
            context,
            framer=framer,
            address=("127.0.0.1", args.port),
            allow_reuse_address=True,
            defer_start=True,
        )
        await serve_tcp(server, stop)
    else:
        server = ModbusSerialServer(
            context,
            framer=framer,
            port=args.serial,
            baudrate=9600,
            bytesize=8,
            parity="N",
            stopbits=1,
            timeout=1,
        )
        await serve_serial(server, stop)


if __name__ == "__main__":
    try:
        asyncio.run(main())
    except Exception as error:  # pylint: disable=broad-except
        print(f"modbus_slave: {error}", file=sys.stderr, flush=True)
        sys.exit(1)
