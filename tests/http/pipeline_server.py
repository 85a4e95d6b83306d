#!/usr/bin/env python3
"""A file server on loopback that keeps connections alive but mishandles several of them, or
several requests on one, as some servers do; for the tests of the multiplexed batch.

usage: pipeline_server.py ROOT PORT MODE
Serves ROOT's files (names ending in .txt chunked, every other with Content-Length) over HTTP/1.1
with keep-alive. MODE:
  one-at-a-time     serves one connection until the client closes it; the others wait unaccepted
  close-second      closes at once every connection made while another is open
  first-then-close  when a read brings several requests, answers the first and closes
  first-then-silent when a read brings several requests, answers the first and answers nothing more
"""
import os
import socket
import sys
import threading

root, port, mode = sys.argv[1], int(sys.argv[2]), sys.argv[3]
open_connections = 0
lock = threading.Lock()


def answer(path):
    local = os.path.join(root, path.lstrip("/"))
    if ".." in path.split("/") or not os.path.isfile(local):
        return b"HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n"
    with open(local, "rb") as f:
        body = f.read()
    if path.endswith(".txt"):
        chunks = b"".join(b"%x\r\n%s\r\n" % (len(body[i:i + 1000]), body[i:i + 1000]) for i in range(0, len(body), 1000))
        return b"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n" + chunks + b"0\r\n\r\n"
    return b"HTTP/1.1 200 OK\r\nContent-Length: %d\r\n\r\n" % len(body) + body


def serve(client):
    pending = b""
    silent = False
    try:
        while True:
            data = client.recv(65536)
            if not data:
                return
            if silent:
                continue
            pending += data
            several = pending.count(b"\r\n\r\n") > 1
            while b"\r\n\r\n" in pending:
                head, pending = pending.split(b"\r\n\r\n", 1)
                path = head.split(b"\r\n", 1)[0].split(b" ")[1].decode()
                client.sendall(answer(path))
                if several and mode == "first-then-close":
                    return
                if several and mode == "first-then-silent":
                    silent = True
                    break
    except OSError:
        pass
    finally:
        client.close()


def counted(client):
    global open_connections
    try:
        serve(client)
    finally:
        with lock:
            open_connections -= 1


listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
listener.bind(("127.0.0.1", port))
listener.listen(64)
while True:
    client, _ = listener.accept()
    if mode == "one-at-a-time":
        serve(client)
        continue
    with lock:
        refused = mode == "close-second" and open_connections > 0
        if not refused:
            open_connections += 1
    if refused:
        client.close()
        continue
    threading.Thread(target=counted, args=(client,), daemon=True).start()
