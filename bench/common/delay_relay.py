#!/usr/bin/env python3
"""A TCP relay on loopback that adds a fixed delay to every byte in each direction, so that a
connection through it has the round-trip time of a distant server.

usage: delay_relay.py LISTEN_PORT_FILE TARGET_PORT ONE_WAY_MS
Binds a free loopback port, writes it to LISTEN_PORT_FILE, and relays to 127.0.0.1:TARGET_PORT."""
import asyncio
import socket
import sys

port_file, target_port, one_way_ms = sys.argv[1], int(sys.argv[2]), float(sys.argv[3])
delay = one_way_ms / 1000.0


async def pipe(reader, writer, handshake=0.0):
    loop = asyncio.get_running_loop()
    queue = asyncio.Queue()
    # A new connection costs a round trip before its first byte can arrive: the TCP handshake,
    # which the kernel completes on loopback before the relay sees the connection.
    first_due = loop.time() + handshake

    async def deliver():
        while True:
            due, data = await queue.get()
            wait = due - loop.time()
            if wait > 0:
                await asyncio.sleep(wait)
            if data is None:
                break
            writer.write(data)
            await writer.drain()
        try:
            writer.write_eof()
        except (OSError, RuntimeError):
            pass

    sender = asyncio.create_task(deliver())
    try:
        while True:
            data = await reader.read(262144)
            queue.put_nowait((max(loop.time(), first_due) + delay, data if data else None))
            if not data:
                break
    except (ConnectionError, OSError):
        queue.put_nowait((loop.time(), None))
    await sender


async def serve(client_reader, client_writer):
    try:
        server_reader, server_writer = await asyncio.open_connection("127.0.0.1", target_port)
    except OSError:
        client_writer.close()
        return
    for w in (client_writer, server_writer):
        w.get_extra_info("socket").setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
    await asyncio.gather(pipe(client_reader, server_writer, 2 * delay), pipe(server_reader, client_writer),
                         return_exceptions=True)
    for w in (client_writer, server_writer):
        w.close()


async def main():
    server = await asyncio.start_server(serve, "127.0.0.1", 0)
    with open(port_file, "w") as f:
        f.write(str(server.sockets[0].getsockname()[1]))
    async with server:
        await server.serve_forever()


asyncio.run(main())
