"""A TCP proxy in front of the test database that fails on cue, for tests of a server that stops
answering or goes away while a run reads from it. It forwards both ways until its trigger fires:
after a number of bytes from the server (in the middle of a result), or when the client sends a
given text (a statement of its own, such as the closing ROLLBACK). Then it either stalls (it
keeps every connection open and forwards nothing more, nor anything on connections made later,
as a server that stopped answering does) or drops (it resets every connection, as a server that
went away does). The trigger is data, not time: a test decides the same way on a loaded machine.
"""
import socket
import struct
import threading


class StallProxy:
    def __init__(self, host, port, mode="stall", after_server_bytes=None, on_client_text=None,
                 on_client_count=1, after_client_text=None):
        if mode not in ("stall", "drop"):
            raise ValueError(mode)
        self.target = (host, int(port))
        self.mode = mode
        self.after_server_bytes = after_server_bytes
        self.on_client_text = on_client_text
        self.on_client_count = on_client_count  # the trigger fires at this sending of the text
        self.client_texts = 0
        # When given, on_client_text counts only once the client has sent this text.
        self.after_client_text = after_client_text
        self.armed = after_client_text is None
        self.server_bytes = 0
        self.fired = threading.Event()
        self.lock = threading.Lock()
        self.sockets = []
        self.listener = socket.create_server(("127.0.0.1", 0))
        self.port = self.listener.getsockname()[1]
        self.closed = False
        threading.Thread(target=self._accept, daemon=True).start()

    def _accept(self):
        while True:
            try:
                client, _ = self.listener.accept()
            except OSError:
                return
            with self.lock:
                if self.closed:
                    client.close()
                    return
                self.sockets.append(client)
                # A stalled server still takes connections (the kernel does) and answers none.
                if self.fired.is_set():
                    continue
            try:
                server = socket.create_connection(self.target)
            except OSError:
                client.close()
                continue
            with self.lock:
                self.sockets.append(server)
            threading.Thread(target=self._pump, args=(client, server, False), daemon=True).start()
            threading.Thread(target=self._pump, args=(server, client, True), daemon=True).start()

    def _fire_here(self, source, sink):
        """Fires on the bytes just seen; True when the pipe ends here (drop)."""
        self._fire()
        if self.mode != "drop":
            return False
        source.close()
        sink.close()
        return True

    def _fire(self):
        with self.lock:
            if self.fired.is_set():
                return
            self.fired.set()
            if self.mode == "drop":
                for sock in self.sockets:
                    # A reset, not an orderly end: the connection is gone at once. Shutting
                    # down the reading side wakes the forwarding threads, which close.
                    try:
                        sock.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
                        sock.shutdown(socket.SHUT_RD)
                    except OSError:
                        pass

    def _pump(self, source, sink, from_server):
        seen = b""
        while True:
            try:
                data = source.recv(65536)
            except OSError:
                return
            if not data or self.fired.is_set():
                # Stalled: what arrives is held back for ever (the connection stays open).
                if data and self.mode == "stall":
                    continue
                if self.mode == "drop" and self.fired.is_set():
                    source.close()
                    sink.close()
                return
            if from_server and self.after_server_bytes is not None:
                room = self.after_server_bytes - self.server_bytes
                if room <= len(data):
                    try:
                        sink.sendall(data[:max(room, 0)])
                    except OSError:
                        return
                    self.server_bytes += max(room, 0)
                    if self._fire_here(source, sink):
                        return
                    continue
                self.server_bytes += len(data)
            if not from_server and self.on_client_text is not None:
                # A message may arrive over several reads: the tail of the previous read counts
                # too (one byte short of a whole text, so that no text counts twice).
                window = seen + data
                if not self.armed:
                    at = window.find(self.after_client_text)
                    if at >= 0:
                        self.armed = True
                        window = window[at + len(self.after_client_text):]
                if self.armed:
                    self.client_texts += window.count(self.on_client_text)
                keep = len(self.on_client_text if self.armed else self.after_client_text) - 1
                seen = window[max(len(window) - keep, 0):] if keep > 0 else b""
                if self.client_texts >= self.on_client_count:
                    if self._fire_here(source, sink):
                        return
                    continue
            try:
                sink.sendall(data)
            except OSError:
                return

    def close(self):
        """Ends every connection (the server's sessions end with them) and stops listening."""
        with self.lock:
            self.closed = True
            for sock in self.sockets:
                # A thread waiting in recv keeps a socket alive past close: shut it down first.
                for end in (lambda: sock.shutdown(socket.SHUT_RDWR), sock.close):
                    try:
                        end()
                    except OSError:
                        pass
        try:
            self.listener.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass
        self.listener.close()
