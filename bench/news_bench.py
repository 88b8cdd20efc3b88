#!/usr/bin/env python3
"""The news server's side of bench/fetch.sh: free ports, the articles, and
the reader that waits for each answer before it asks for the next.

    news_bench.py ports N
        prints N free TCP ports of 127.0.0.1, one a line
    news_bench.py fill PORT GROUP=COUNT ...
        feeds COUNT generated articles into each GROUP through innd's own
        port (MODE STREAM, TAKETHIS), the groups' articles interleaved as
        they come in on a real server; prints "ARTICLES BYTES"
    news_bench.py one-by-one [--delayed-ack] PORT OUT GROUP[:FIRST-LAST] ...
        reads each group's articles (or those from FIRST to LAST) over
        plain NNTP, one command at a time: ARTICLE, then its whole answer,
        then the next; the answers go to OUT, the server's greeting first,
        as the pipelined floor writes them. TCP_QUICKACK is set after
        every read unless --delayed-ack (see below). Prints "ARTICLES
        BYTES"

The articles are the same on every run: a few header lines (some names and
subjects as UTF-8 encoded words), bodies of 1 to 3 KB of plain text with
quoted lines of the article they answer, in US-ASCII, UTF-8 (8bit) or
Latin-1 (quoted-printable), a signature, and now and then a line that
begins with a dot (so that it is dot-stuffed on the wire).

nnrpd holds back the rest of an answer until the client has acknowledged
its status line; a reader that waits for the answer has nothing to send
that would carry the acknowledgement, so its kernel delays it by about
40 ms. TCP_QUICKACK after each read acknowledges at once: one round trip
then costs what the server and the loopback cost.
"""
import quopri
import random
import socket
import sys

HOST = "127.0.0.1"
TIMEOUT = 60
FEED_BATCH = 256

WORDS = (
    "the a and of to in is it that for on with as was at by this but not or from have had one "
    "all they we you there can would should when which what about out up into over after before "
    "again still just only also very much more most some any every other same new old good better "
    "small large long short early late first last next few many half time year week day evening "
    "morning winter summer river lock boat engine pump chart channel weir clock spring wheel "
    "pendulum radio valve cord drum bread flour water starter oven tin dough rye jar quince pan "
    "sugar garden shed bench tool file server client message thread kernel patch build release "
    "works worked seems looks found tried bought made keep kept take took give gave put set check "
    "checked turn turned move moved open close think know remember forget wonder expect suggest "
    "agree perhaps probably certainly usually never always sometimes soon"
).split()
UTF8_WORDS = "Grüße café naïve Straße Zürich größer Ärger Øre señal façade déjà über Köln".split()
LATIN1_WORDS = "café naïve déjà vu crème brûlée Ålesund Málaga São façade piñata".split()
NAMES = ["Ada Lindqvist", "Björn Hagström", "Chris Pike", "Dana Okafor", "Émile Roux",
         "Farah Nasser", "Gunnar Ødegård", "Hana Kovač", "Ivo Brandt", "Jo Marsh"]
SUBJECTS = ["the pump on the old boat", "sourdough starter gone quiet", "clock runs slow in winter",
            "lock keeper hours", "build fails after the last patch", "a quince jar question",
            "radio valve replacement", "kernel thread stuck at start", "Straße names on charts",
            "the weir in spring"]


def encoded_word(text):
    """An RFC 2047 Q-encoded word for text beyond ASCII, else the text."""
    try:
        text.encode("ascii")
        return text
    except UnicodeEncodeError:
        q = quopri.encodestring(text.encode("utf-8"), header=True).decode("ascii")
        return "=?UTF-8?Q?" + q.replace("?", "=3F") + "?="


def paragraph(rng, words, extra):
    picked = rng.choices(words, k=rng.randint(25, 70))
    if extra:
        for i in rng.sample(range(len(picked)), len(picked) // 12):
            picked[i] = rng.choice(extra)
    out, line, width = [], [], 0
    for word in picked:
        line.append(word)
        width += len(word) + 1
        if width > 66:
            out.append(" ".join(line))
            line, width = [], 0
    if line:
        out.append(" ".join(line))
    out[0] = out[0][:1].upper() + out[0][1:]
    out[-1] += "."
    return out


class Articles:
    """The generated articles of every group, in the order they are fed."""

    def __init__(self, counts, seed=20270103):
        self.rng = random.Random(seed)
        self.counts = counts
        self.bodies = {}  # (group, number) -> first lines, for quoting

    def order(self):
        left = dict(self.counts)
        number = {g: 0 for g in self.counts}
        total = sum(left.values())
        for _ in range(total):
            # The next group in proportion to what it still has to come.
            pick = self.rng.randrange(sum(left.values()))
            for g, n in left.items():
                if pick < n:
                    break
                pick -= n
            left[g] -= 1
            number[g] += 1
            yield g, number[g]

    def article(self, group, number):
        rng = self.rng
        kind = rng.random()
        if kind < 0.15:
            charset, cte, extra = "UTF-8", "8bit", UTF8_WORDS
        elif kind < 0.25:
            charset, cte, extra = "ISO-8859-1", "quoted-printable", LATIN1_WORDS
        else:
            charset, cte, extra = "US-ASCII", "7bit", None
        name = rng.choice(NAMES)
        user = name.split()[0].lower().encode("ascii", "ignore").decode("ascii")
        parent = rng.randint(max(1, number - 40), number - 1) if number > 1 and rng.random() < 0.6 else 0
        subject = SUBJECTS[(number * 7 + len(group)) % len(SUBJECTS)]
        head = [
            "Path: bench.invalid!not-for-mail",
            f"From: {encoded_word(name)} <{user}@bench.invalid>",
            f"Newsgroups: {group}",
            f"Subject: {'Re: ' if parent else ''}{encoded_word(subject)}",
            f"Date: {['Mon', 'Tue', 'Wed', 'Thu', 'Fri', 'Sat', 'Sun'][number % 7]}, "
            f"{1 + number % 28:02d} Dec 2026 {number % 24:02d}:{number % 60:02d}:{(number * 13) % 60:02d} +0000",
            f"Message-ID: <{number}.{group}@bench.invalid>",
        ]
        if parent:
            head.append(f"References: <{parent}.{group}@bench.invalid>")
        head += ["MIME-Version: 1.0", f"Content-Type: text/plain; charset={charset}",
                 f"Content-Transfer-Encoding: {cte}"]
        lines = []
        if parent and (group, parent) in self.bodies:
            lines.append(f"{NAMES[parent % len(NAMES)]} wrote:")
            lines += ["> " + q for q in self.bodies[(group, parent)]]
            lines.append("")
        size = rng.randint(1000, 3000)
        body_start = len(lines)
        written = sum(len(x) + 1 for x in lines)
        while written < size:
            more = paragraph(rng, WORDS, extra)
            if rng.random() < 0.1:
                more.append(".. a line that begins with a dot, as lists sometimes do")
            more.append("")
            written += sum(len(x) + 1 for x in more)
            lines += more
        self.bodies[(group, number)] = lines[body_start:body_start + 4]
        if len(self.bodies) > 4000:
            self.bodies.pop(next(iter(self.bodies)))
        lines += ["-- ", name]
        text = "\n".join(lines) + "\n"
        if cte == "quoted-printable":
            body = quopri.encodestring(text.encode("latin-1", "replace")).decode("ascii")
        else:
            body = text
        return "\n".join(head) + "\n\n" + body


class Lines:
    """Whole lines and answers off a socket."""

    def __init__(self, sock, quickack=False):
        self.sock = sock
        self.buffer = b""
        self.quickack = quickack

    def more(self):
        data = self.sock.recv(1 << 16)
        if self.quickack:
            self.sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_QUICKACK, 1)
        if not data:
            raise SystemExit("news_bench.py: the server closed the connection")
        self.buffer += data

    def line(self):
        while True:
            lf = self.buffer.find(b"\n")
            if lf >= 0:
                line, self.buffer = self.buffer[:lf + 1], self.buffer[lf + 1:]
                return line
            self.more()

    def block(self):
        """A multi-line answer up to its closing dot line, as it came."""
        at = 0
        while True:
            end = self.buffer.find(b"\r\n.\r\n", at)
            if end >= 0:
                block, self.buffer = self.buffer[:end + 5], self.buffer[end + 5:]
                return block
            at = max(0, len(self.buffer) - 4)
            self.more()


def connect(port, quickack=False):
    sock = socket.create_connection((HOST, int(port)), timeout=TIMEOUT)
    sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
    lines = Lines(sock, quickack)
    greeting = lines.line()
    if not greeting.startswith((b"200", b"201")):
        raise SystemExit(f"news_bench.py: the server said {greeting!r}")
    return sock, lines, greeting


def stuffed(article):
    out = []
    for line in article.split("\n")[:-1] if article.endswith("\n") else article.split("\n"):
        out.append(("." + line) if line.startswith(".") else line)
    return ("\r\n".join(out) + "\r\n.\r\n").encode("utf-8")


def fill(port, args):
    counts = {}
    for arg in args:
        group, _, count = arg.partition("=")
        counts[group] = int(count)
    sock, lines, _ = connect(port)
    sock.sendall(b"MODE STREAM\r\n")
    if not lines.line().startswith(b"203"):
        raise SystemExit("news_bench.py: innd refused MODE STREAM")
    articles = Articles(counts)
    batch, pending, sent, total_bytes = [], 0, 0, 0

    def answers(n):
        for _ in range(n):
            answer = lines.line()
            if not answer.startswith(b"239"):
                raise SystemExit(f"news_bench.py: innd refused an article: {answer!r}")

    for group, number in articles.order():
        data = stuffed(articles.article(group, number))
        total_bytes += len(data)
        batch.append(f"TAKETHIS <{number}.{group}@bench.invalid>\r\n".encode("ascii") + data)
        if len(batch) == FEED_BATCH:
            sock.sendall(b"".join(batch))
            answers(pending)
            pending, batch = len(batch), []
        sent += 1
    sock.sendall(b"".join(batch))
    answers(pending + len(batch))
    sock.sendall(b"QUIT\r\n")
    sock.close()
    print(sent, total_bytes)


def one_by_one(port, out_path, groups, quickack=True):
    sock, lines, greeting = connect(port, quickack)
    taken = 0
    with open(out_path, "wb") as out:
        out.write(greeting)
        for arg in groups:
            group, _, span = arg.partition(":")
            sock.sendall(f"GROUP {group}\r\n".encode("ascii"))
            status = lines.line()
            out.write(status)
            fields = status.split()
            if fields[0] != b"211":
                raise SystemExit(f"news_bench.py: GROUP {group}: {status!r}")
            first, last = int(fields[2]), int(fields[3])
            if span:
                low, _, high = span.partition("-")
                first, last = int(low), int(high)
            for number in range(first, last + 1):
                sock.sendall(f"ARTICLE {number}\r\n".encode("ascii"))
                status = lines.line()
                out.write(status)
                if status.startswith(b"220"):
                    out.write(lines.block())
                    taken += 1
        sock.sendall(b"QUIT\r\n")
        out.write(lines.line())
        written = out.tell()
    sock.close()
    print(taken, written)


def main():
    args = sys.argv[1:]
    if len(args) == 2 and args[0] == "ports":
        socks = []
        for _ in range(int(args[1])):
            s = socket.socket()
            s.bind((HOST, 0))
            socks.append(s)
        for s in socks:
            print(s.getsockname()[1])
            s.close()
    elif len(args) >= 3 and args[0] == "fill":
        fill(args[1], args[2:])
    elif len(args) >= 5 and args[0:2] == ["one-by-one", "--delayed-ack"]:
        one_by_one(args[2], args[3], args[4:], quickack=False)
    elif len(args) >= 4 and args[0] == "one-by-one":
        one_by_one(args[1], args[2], args[3:])
    else:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    return 0


if __name__ == "__main__":
    sys.exit(main())
