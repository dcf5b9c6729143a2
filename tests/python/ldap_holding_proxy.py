"""A slow link to an LDAP server (as delay_proxy's, at a set rate) that holds back the answer of
one search, the first one under a given base, until the server has answered a given number of
searches sent after it and no other is waiting: so the answer of a search sent first comes last,
as from a server whose thread on it was held up while its others answered the rest.
Run: python3 ldap_holding_proxy.py TARGET_PORT BYTES_PER_SECOND BASE OTHERS; it prints the port it
listens on, and "released" once it lets the answer held back go. `started(target_port, rate, base,
others)` runs it as a child process and gives (process, port)."""
import asyncio
import subprocess
import sys

import delay_proxy

SEARCH_REQUEST = 0x63
SEARCH_RESULT = 0x65


def length_at(data, at):
    """The length of the BER element whose length octets start at `at`, and where its contents start."""
    first = data[at]
    if first < 0x80:
        return first, at + 1
    count = first & 0x7F
    return int.from_bytes(data[at + 1:at + 1 + count], "big"), at + 1 + count


class Messages:
    """Cuts what comes into whole LDAP messages: (message id, operation tag, contents from the
    operation on, bytes)."""

    def __init__(self):
        self.pending = bytearray()

    def feed(self, data):
        self.pending += data
        out = []
        while len(self.pending) >= 2:
            if self.pending[1] & 0x80 and len(self.pending) < 2 + (self.pending[1] & 0x7F):
                break
            size, start = length_at(self.pending, 1)
            if len(self.pending) < start + size:
                break
            message = bytes(self.pending[:start + size])
            del self.pending[:start + size]
            id_size, id_start = length_at(message, start + 1)
            operation = id_start + id_size
            out.append((int.from_bytes(message[id_start:operation], "big"), message[operation], message, operation))
        return out


class Watch:
    """The searches the client sent, and the one held back."""

    def __init__(self, base, others):
        self.base = base.encode()
        self.others = others
        self.held_id = None
        self.sent = set()


class Requests:
    """Reads the client's requests, noting each search and the id of the first under the base."""

    def __init__(self, reader, watch):
        self.reader, self.watch, self.messages = reader, watch, Messages()

    async def read(self, size):
        data = await self.reader.read(size)
        for message_id, tag, message, operation in self.messages.feed(data):
            if tag != SEARCH_REQUEST:
                continue
            self.watch.sent.add(message_id)
            base_size, base_start = length_at(message, length_at(message, operation + 1)[1] + 1)
            if self.watch.held_id is None and message[base_start:base_start + base_size] == self.watch.base:
                self.watch.held_id = message_id
        return data


class Answers:
    """Reads the server's answers, holding back those of the held search until `others` searches
    sent after it are answered and no other is waiting."""

    def __init__(self, reader, watch):
        self.reader, self.watch, self.messages = reader, watch, Messages()
        self.held, self.answered, self.released = [], set(), False

    async def read(self, size):
        while True:
            data = await self.reader.read(size)
            if not data:
                return b"".join(self.held)
            out = []
            for message_id, tag, message, _ in self.messages.feed(data):
                if message_id == self.watch.held_id and not self.released:
                    self.held.append(message)
                    continue
                out.append(message)
                if tag == SEARCH_RESULT and message_id in self.watch.sent:
                    self.answered.add(message_id)
            held_id = self.watch.held_id
            after = sum(1 for m in self.answered if m > held_id) if held_id is not None else 0
            if self.held and not self.released and after >= self.watch.others and \
                    self.watch.sent - {held_id} <= self.answered:
                self.released = True
                out.extend(self.held)
                print("released", flush=True)
            if out:
                return b"".join(out)


async def serve(target_port, rate, base, others):
    async def handle(client_reader, client_writer):
        server_reader, server_writer = await asyncio.open_connection("127.0.0.1", target_port)
        watch = Watch(base, others)
        await asyncio.gather(delay_proxy.pump(Requests(client_reader, watch), server_writer, 0),
                             delay_proxy.pump(Answers(server_reader, watch), client_writer, 0, rate),
                             return_exceptions=True)

    server = await asyncio.start_server(handle, "127.0.0.1", 0)
    print(server.sockets[0].getsockname()[1], flush=True)
    async with server:
        await server.serve_forever()


def started(target_port, rate, base, others):
    process = subprocess.Popen([sys.executable, __file__, str(target_port), str(rate), base, str(others)],
                               stdout=subprocess.PIPE, text=True)
    return process, int(process.stdout.readline())


if __name__ == "__main__":
    asyncio.run(serve(int(sys.argv[1]), float(sys.argv[2]), sys.argv[3], int(sys.argv[4])))
