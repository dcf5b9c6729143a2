"""A TCP proxy on 127.0.0.1 that holds every chunk it passes for a set time in each direction, so
that a server on this machine answers as a distant one does (a round trip of twice the delay), and
that may pass what the server sends at a set rate alone, as a slow link does.
Run: python3 delay_proxy.py TARGET_PORT DELAY_SECONDS [BYTES_PER_SECOND]; it prints the port it
listens on. `started(target_port, delay, rate)` runs it as a child process and gives (process, port)."""
import asyncio
import subprocess
import sys
import time

# What a slow link passes at once: small, so that messages come one after another as over a link.
PIECE = 256


async def pump(reader, writer, delay, rate=None):
    queue = asyncio.Queue()

    async def send():
        free_at = 0.0
        while True:
            at, data = await queue.get()
            if data is None:
                writer.close()
                return
            wait = at + delay - time.monotonic()
            if wait > 0:
                await asyncio.sleep(wait)
            if rate is None:
                writer.write(data)
                await writer.drain()
                continue
            for start in range(0, len(data), PIECE):
                piece = data[start:start + PIECE]
                free_at = max(free_at, time.monotonic()) + len(piece) / rate
                writer.write(piece)
                await writer.drain()
                await asyncio.sleep(max(0.0, free_at - time.monotonic()))

    sender = asyncio.create_task(send())
    while True:
        data = await reader.read(65536)
        await queue.put((time.monotonic(), data or None))
        if not data:
            break
    await sender


async def serve(target_port, delay, rate):
    async def handle(client_reader, client_writer):
        server_reader, server_writer = await asyncio.open_connection("127.0.0.1", target_port)
        await asyncio.gather(pump(client_reader, server_writer, delay),
                             pump(server_reader, client_writer, delay, rate), return_exceptions=True)

    server = await asyncio.start_server(handle, "127.0.0.1", 0)
    print(server.sockets[0].getsockname()[1], flush=True)
    async with server:
        await server.serve_forever()


def started(target_port, delay, rate=None):
    process = subprocess.Popen([sys.executable, __file__, str(target_port), str(delay)] +
                               ([str(rate)] if rate else []), stdout=subprocess.PIPE, text=True)
    return process, int(process.stdout.readline())


if __name__ == "__main__":
    asyncio.run(serve(int(sys.argv[1]), float(sys.argv[2]), float(sys.argv[3]) if len(sys.argv) > 3 else None))
