"""The names made, moved in and written to in one folder, as the kernel reports them (inotify,
through the C library): a test sees every file a run makes beside its destination, also one
that the run removes again at once, and acts at the moment a file is first written."""
import ctypes
import os
import select
import struct

IN_MODIFY = 0x2
IN_MOVED_TO = 0x80
IN_CREATE = 0x100
_HEADER = struct.Struct("iIII")  # wd, mask, cookie, len of the name that follows


class FolderEvents:
    def __init__(self, folder, mask=IN_CREATE | IN_MOVED_TO | IN_MODIFY):
        libc = ctypes.CDLL(None, use_errno=True)
        self.handle = libc.inotify_init1(os.O_CLOEXEC | os.O_NONBLOCK)
        if self.handle < 0:
            raise OSError(ctypes.get_errno(), "inotify_init1")
        if libc.inotify_add_watch(self.handle, os.fsencode(folder), mask) < 0:
            error = ctypes.get_errno()
            os.close(self.handle)
            raise OSError(error, f"inotify_add_watch {folder}")
        self.pending = []

    def next(self, timeout):
        """The next (mask, name), or None when none came within timeout seconds."""
        if not self.pending:
            ready, _, _ = select.select([self.handle], [], [], timeout)
            if not ready:
                return None
            data = os.read(self.handle, 65536)
            at = 0
            while at < len(data):
                _, mask, _, size = _HEADER.unpack_from(data, at)
                at += _HEADER.size
                name = data[at:at + size].rstrip(b"\0").decode()
                at += size
                self.pending.append((mask, name))
        return self.pending.pop(0)

    def drain(self):
        """Every event that has come so far."""
        events = []
        while (event := self.next(0)) is not None:
            events.append(event)
        return events

    def close(self):
        os.close(self.handle)

    def __enter__(self):
        return self

    def __exit__(self, *_):
        self.close()
