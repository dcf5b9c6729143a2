"""A TCP proxy on 127.0.0.1 that holds every chunk it passes for a set time in each direction, so
that a server on this machine answers as a distant one does (a round trip of twice the delay).
Run: python3 bench/delay_proxy.py TARGET_PORT DELAY_SECONDS; it prints the port it listens on.
`started(target_port, delay)` runs it as a child process and gives (process, port)."""
import asyncio
import subprocess
import sys
import time


async def pump(reader, writer, delay):
    queue = asyncio.Queue()

    async def send():
        while True:
            at, data = await queue.get()
            if data is None:
                writer.close()
                return
            wait = at + delay - time.monotonic()
            if wait > 0:
                await asyncio.sleep(wait)
            writer.write(data)
            await writer.drain()

    sender = asyncio.create_task(send())
    while True:
        data = await reader.read(65536)
        await queue.put((time.monotonic(), data or None))
        if not data:
            break
    await sender


async def serve(target_port, delay):
    async def handle(client_reader, client_writer):
        server_reader, server_writer = await asyncio.open_connection("127.0.0.1", target_port)
        await asyncio.gather(pump(client_reader, server_writer, delay), pump(server_reader, client_writer, delay),
                             return_exceptions=True)

    server = await asyncio.start_server(handle, "127.0.0.1", 0)
    print(server.sockets[0].getsockname()[1], flush=True)
    async with server:
        await server.serve_forever()


def started(target_port, delay):
    process = subprocess.Popen([sys.executable, __file__, str(target_port), str(delay)], stdout=subprocess.PIPE,
                               text=True)
    return process, int(process.stdout.readline())


if __name__ == "__main__":
    asyncio.run(serve(int(sys.argv[1]), float(sys.argv[2])))
