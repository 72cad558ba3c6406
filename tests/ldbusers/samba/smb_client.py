#!/usr/bin/python3
"""An SMB2/3 client of a real Samba server, for the tests of ldbusers.

    smb_client.py HOST PORT USER PASSWORD SHARE [SOURCE]

Connects (from the local address SOURCE when given, e.g. 127.0.0.2), prints "ready", then obeys lines on standard input, one answer
line each ("failed <why>" when the server refuses):

    open ID NAME ACCESS SHARING CACHING [create]  -> "opened ID <granted>"
        ACCESS: r or rw; SHARING: letters of r, w, d, or - for none;
        CACHING: none, batch (a batch oplock) or lease-rwh / lease-rh
        (a lease of those caching states); <granted> is the oplock level or
        lease state the server granted; with "create" the file is made when
        it is not there, as a client makes a lock file
    lock ID SLOT shared|exclusive         -> "locked ID SLOT"
        the 1-byte user lock of SLOT (offset 0x10000000 + SLOT), failing at
        once when it is busy, as a lock-file client takes it
    unlock ID SLOT                        -> "unlocked ID SLOT"
    close ID                              -> "closed ID"
    write ID OFFSET HEX                   -> "wrote ID <count>"
    read ID OFFSET LENGTH                 -> "read ID <count>"
    delete NAME                           -> "deleted NAME"
        deletes the file when nobody else has it open (a sharing violation
        otherwise), as the last client of a database deletes its lock file
    await-break SECONDS                   -> "acked ID <new level>"
        waits for the server to break an oplock or a lease, and answers it
    stop (or the end of input)            -> ends it, dropping the connection

CACHING lease-rh@ID (any lease state) asks with the lease key of the open
ID, as a client's second handle on a file does, which breaks no lease of
its own.

A client of a database, as the engine is one, with its own log: each
answer names the moment (seconds since 1970, on this machine's clock) that
its user lock was granted or that it ended:

    arrive DATABASE LOCKFILE SLOT HEX [PAUSE]   -> "arrived SLOT at <time>"
        opens the database (reading and writing, sharing both, asking for
        an RWH lease), opens the lock file the same way (making it when it
        is not there), takes the user lock of SLOT and writes its record
        HEX at the slot's offset; PAUSE seconds between those last three
        steps, as a slow client takes
    leave [delete]                        -> "left SLOT at <time> <kept|deleted>"
        releases its user lock and closes both files; with "delete", then
        deletes the lock file unless another client has it open
    die                                   -> "dies at <time>"
        kills its own process (SIGKILL): the system drops its connection
    drop                                  -> "drops at <time>"
        resets its TCP connection and ends, closing nothing
"""
import os
import select
import signal
import socket
import struct
import sys
import time
import uuid

from impacket import smb3structs as s3
from impacket.smbconnection import SMBConnection
from impacket.nt_errors import STATUS_SUCCESS
from impacket.smb3 import SessionError

USER_LOCK_BASE = 0x10000000
LEASE_CONTEXT_NAME = b"RqLs"


def say(line):
    sys.stdout.write(line + "\n")
    sys.stdout.flush()


def lease_context(key, state):
    data = s3.SMB2_CREATE_REQUEST_LEASE()
    data["LeaseKey"] = key
    data["LeaseState"] = state
    blob = data.getData()
    context = s3.SMB2CreateContext()
    context["Next"] = 0
    context["NameOffset"] = 16
    context["NameLength"] = len(LEASE_CONTEXT_NAME)
    context["DataOffset"] = 24
    context["DataLength"] = len(blob)
    context["Buffer"] = LEASE_CONTEXT_NAME + b"\0" * 4 + blob
    return context


class Client:
    def __init__(self, host, port, user, password, share):
        self.conn = SMBConnection(host, host, sess_port=int(port), timeout=20)
        self.conn.login(user, password)
        self.smb = self.conn.getSMBServer()
        self.tree = self.conn.connectTree(share)
        self.files = {}   # ID -> file id
        self.leases = {}  # lease key -> ID

    def open(self, ident, name, access, sharing, caching, create=""):
        desired = s3.FILE_READ_DATA | s3.FILE_READ_ATTRIBUTES
        if access == "rw":
            desired |= s3.FILE_WRITE_DATA | s3.FILE_APPEND_DATA | s3.FILE_WRITE_ATTRIBUTES
        share = 0
        for letter, bit in (("r", s3.FILE_SHARE_READ), ("w", s3.FILE_SHARE_WRITE),
                            ("d", s3.FILE_SHARE_DELETE)):
            if letter in sharing:
                share |= bit
        oplock, contexts, key = s3.SMB2_OPLOCK_LEVEL_NONE, None, None
        if caching == "batch":
            oplock = s3.SMB2_OPLOCK_LEVEL_BATCH
        elif caching.startswith("lease-"):
            caching, _, same_as = caching.partition("@")
            state = 0
            for letter, bit in (("r", s3.SMB2_LEASE_READ_CACHING),
                                ("h", s3.SMB2_LEASE_HANDLE_CACHING),
                                ("w", s3.SMB2_LEASE_WRITE_CACHING)):
                if letter in caching[len("lease-"):]:
                    state |= bit
            key = next((k for k, i in self.leases.items() if i == same_as), None) \
                if same_as else None
            key = key or uuid.uuid4().bytes
            oplock, contexts = s3.SMB2_OPLOCK_LEVEL_LEASE, [lease_context(key, state)]
        packet = self.smb.SMB_PACKET()
        packet["Command"] = s3.SMB2_CREATE
        packet["TreeID"] = self.tree
        request = s3.SMB2Create()
        request["RequestedOplockLevel"] = oplock
        request["ImpersonationLevel"] = s3.SMB2_IL_IMPERSONATION
        request["DesiredAccess"] = desired
        request["FileAttributes"] = s3.FILE_ATTRIBUTE_NORMAL
        request["ShareAccess"] = share
        request["CreateDisposition"] = s3.FILE_OPEN_IF if create == "create" else s3.FILE_OPEN
        request["CreateOptions"] = s3.FILE_NON_DIRECTORY_FILE
        request["NameLength"] = len(name) * 2
        request["Buffer"] = name.encode("utf-16le")
        if contexts:
            blob = b"".join(c.getData() for c in contexts)
            offset = len(s3.SMB2Packet()) + s3.SMB2Create.SIZE + len(request["Buffer"])
            if offset % 8:
                request["Buffer"] += b"\0" * (8 - offset % 8)
                offset = len(s3.SMB2Packet()) + s3.SMB2Create.SIZE + len(request["Buffer"])
            request["CreateContextsOffset"] = offset
            request["CreateContextsLength"] = len(blob)
            request["Buffer"] += blob
        packet["Data"] = request
        answer = self.smb.recvSMB(self.smb.sendSMB(packet))
        if not answer.isValidAnswer(STATUS_SUCCESS):
            raise SessionError(answer["Status"], answer)
        response = s3.SMB2Create_Response(answer["Data"])
        self.files[ident] = response["FileID"].getData()
        # impacket's own reads and writes ask for the handles it knows.
        self.smb._Session["OpenTable"][self.files[ident]] = {"FileName": name}
        granted = response["OplockLevel"]
        if granted == s3.SMB2_OPLOCK_LEVEL_LEASE:
            self.leases.setdefault(key, ident)
            return "lease-" + granted_lease(answer["Data"], response)
        return {0: "none", 1: "level2", 8: "exclusive", 9: "batch"}.get(granted, str(granted))

    def lock(self, ident, slot, kind):
        element = s3.SMB2_LOCK_ELEMENT()
        element["Offset"] = USER_LOCK_BASE + slot
        element["Length"] = 1
        element["Flags"] = s3.SMB2_LOCKFLAG_FAIL_IMMEDIATELY | (
            s3.SMB2_LOCKFLAG_EXCLUSIVE_LOCK if kind == "exclusive"
            else s3.SMB2_LOCKFLAG_SHARED_LOCK)
        self.send_lock(ident, element)

    def unlock(self, ident, slot):
        element = s3.SMB2_LOCK_ELEMENT()
        element["Offset"] = USER_LOCK_BASE + slot
        element["Length"] = 1
        element["Flags"] = s3.SMB2_LOCKFLAG_UNLOCK
        self.send_lock(ident, element)

    def send_lock(self, ident, element):
        packet = self.smb.SMB_PACKET()
        packet["Command"] = s3.SMB2_LOCK
        packet["TreeID"] = self.tree
        request = s3.SMB2Lock()
        request["FileID"] = self.files[ident]
        request["LockCount"] = 1
        request["Locks"] = element.getData()
        packet["Data"] = request
        answer = self.smb.recvSMB(self.smb.sendSMB(packet))
        if not answer.isValidAnswer(STATUS_SUCCESS):
            raise SessionError(answer["Status"], answer)

    def close(self, ident):
        packet = self.smb.SMB_PACKET()
        packet["Command"] = s3.SMB2_CLOSE
        packet["TreeID"] = self.tree
        request = s3.SMB2Close()
        request["FileID"] = self.files.pop(ident)
        self.smb._Session["OpenTable"].pop(request["FileID"], None)
        packet["Data"] = request
        answer = self.smb.recvSMB(self.smb.sendSMB(packet))
        if not answer.isValidAnswer(STATUS_SUCCESS):
            raise SessionError(answer["Status"], answer)

    def write(self, ident, offset, data):
        return self.smb.write(self.tree, self.files[ident], data, offset, len(data))

    def read(self, ident, offset, length):
        return len(self.smb.read(self.tree, self.files[ident], offset, length))

    def delete(self, name):
        # DELETE access sharing nothing: any other open of the file refuses it.
        packet = self.smb.SMB_PACKET()
        packet["Command"] = s3.SMB2_CREATE
        packet["TreeID"] = self.tree
        request = s3.SMB2Create()
        request["RequestedOplockLevel"] = s3.SMB2_OPLOCK_LEVEL_NONE
        request["ImpersonationLevel"] = s3.SMB2_IL_IMPERSONATION
        request["DesiredAccess"] = s3.DELETE
        request["FileAttributes"] = s3.FILE_ATTRIBUTE_NORMAL
        request["ShareAccess"] = 0
        request["CreateDisposition"] = s3.FILE_OPEN
        request["CreateOptions"] = s3.FILE_NON_DIRECTORY_FILE | s3.FILE_DELETE_ON_CLOSE
        request["NameLength"] = len(name) * 2
        request["Buffer"] = name.encode("utf-16le")
        packet["Data"] = request
        answer = self.smb.recvSMB(self.smb.sendSMB(packet))
        if not answer.isValidAnswer(STATUS_SUCCESS):
            raise SessionError(answer["Status"], answer)
        self.files["\0delete"] = s3.SMB2Create_Response(answer["Data"])["FileID"].getData()
        self.close("\0delete")

    def socket(self):
        return self.smb.get_socket() if hasattr(self.smb, "get_socket") else \
            self.smb._NetBIOSSession.get_socket()

    def await_break(self, seconds):
        ready, _, _ = select.select([self.socket()], [], [], seconds)
        if not ready:
            raise TimeoutError("no break within %s s" % seconds)
        # A notification charges no credit: impacket would count it as
        # charging -1 and reuse a message id, which the server refuses.
        window = self.smb._Connection["SequenceWindow"]
        packet = self.smb.recvSMB(0xFFFFFFFFFFFFFFFF)
        self.smb._Connection["SequenceWindow"] = window
        if packet["Command"] != s3.SMB2_OPLOCK_BREAK:
            raise RuntimeError("unexpected command %d" % packet["Command"])
        data = packet["Data"]
        if len(data) >= 44 and struct.unpack_from("<H", data)[0] == 44:
            notice = s3.SMB2LeaseBreakNotification(data)
            ack = s3.SMB2LeaseBreakAcknowledgement()
            ack["LeaseKey"] = notice["LeaseKey"]
            ack["LeaseState"] = notice["NewLeaseState"]
            ident, level = self.leases.get(notice["LeaseKey"], "?"), notice["NewLeaseState"]
        else:
            notice = s3.SMB2OplockBreakNotification(data)
            ack = s3.SMB2OplockBreakAcknowledgment()
            ack["OplockLevel"] = notice["OplockLevel"]
            ack["FileID"] = notice["FileID"]
            level = notice["OplockLevel"]
            ident = next((i for i, f in self.files.items()
                          if f == notice["FileID"].getData()), "?")
        reply = self.smb.SMB_PACKET()
        reply["Command"] = s3.SMB2_OPLOCK_BREAK
        reply["TreeID"] = self.tree
        reply["Data"] = ack
        answer = self.smb.recvSMB(self.smb.sendSMB(reply))
        if not answer.isValidAnswer(STATUS_SUCCESS):
            raise SessionError(answer["Status"], answer)
        return "acked %s %d" % (ident, level)


def granted_lease(data, response):
    # The lease context of the answer: its state follows its 16-byte key.
    offset = response["CreateContextsOffset"] - 64
    blob = bytes(data)[offset:offset + response["CreateContextsLength"]]
    at = blob.find(LEASE_CONTEXT_NAME)
    if at < 0:
        return "?"
    data_offset = struct.unpack_from("<H", blob, 10)[0]
    state = struct.unpack_from("<L", blob, data_offset + 16)[0]
    return "".join(letter for letter, bit in (("r", 1), ("w", 4), ("h", 2)) if state & bit)


def bind_connections_to(source):
    """Makes every IPv4 connection of this process start from `source`."""
    connect = socket.socket.connect

    def bound_connect(self, address):
        if self.family == socket.AF_INET:
            self.bind((source, 0))
        return connect(self, address)

    socket.socket.connect = bound_connect


def now():
    return "%.6f" % time.time()


class Member:
    """A client of a database: its database, its lock file, its user lock."""

    def __init__(self, client):
        self.client = client
        self.slot = None
        self.lock_file = None

    def arrive(self, database, lock_file, slot, record, pause=0.0):
        self.client.open("db", database, "rw", "rw", "lease-rwh")
        self.client.open("ldb", lock_file, "rw", "rw", "lease-rwh", "create")
        time.sleep(pause)
        self.client.lock("ldb", slot, "exclusive")
        granted = now()
        time.sleep(pause)
        self.client.write("ldb", (slot - 1) * 64, record)
        self.slot, self.lock_file = slot, lock_file
        return "arrived %d at %s" % (slot, granted)

    def leave(self, delete):
        self.client.unlock("ldb", self.slot)
        ended = now()
        self.client.close("ldb")
        self.client.close("db")
        fate = "kept"
        if delete:
            try:
                self.client.delete(self.lock_file)
                fate = "deleted"
            except SessionError:
                pass  # another client has it open
        return "left %d at %s %s" % (self.slot, ended, fate)


def main():
    host, port, user, password, share = sys.argv[1:6]
    if len(sys.argv) > 6:
        bind_connections_to(sys.argv[6])
    client = Client(host, port, user, password, share)
    member = Member(client)
    say("ready")
    for line in sys.stdin:
        words = line.split()
        if not words:
            continue
        if words[0] == "stop":
            break
        try:
            if words[0] == "open":
                say("opened %s %s" % (words[1], client.open(*words[1:7])))
            elif words[0] == "lock":
                client.lock(words[1], int(words[2]), words[3])
                say("locked %s %s" % (words[1], words[2]))
            elif words[0] == "unlock":
                client.unlock(words[1], int(words[2]))
                say("unlocked %s %s" % (words[1], words[2]))
            elif words[0] == "close":
                client.close(words[1])
                say("closed %s" % words[1])
            elif words[0] == "write":
                written = client.write(words[1], int(words[2]), bytes.fromhex(words[3]))
                say("wrote %s %d" % (words[1], written))
            elif words[0] == "read":
                say("read %s %d" % (words[1], client.read(words[1], int(words[2]), int(words[3]))))
            elif words[0] == "delete":
                client.delete(words[1])
                say("deleted %s" % words[1])
            elif words[0] == "arrive":
                say(member.arrive(words[1], words[2], int(words[3]), bytes.fromhex(words[4]),
                                  float(words[5]) if len(words) > 5 else 0.0))
            elif words[0] == "leave":
                say(member.leave(len(words) > 1 and words[1] == "delete"))
            elif words[0] == "die":
                say("dies at %s" % now())
                os.kill(os.getpid(), signal.SIGKILL)
            elif words[0] == "drop":
                say("drops at %s" % now())
                sock = client.socket()
                sock.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
                sock.close()
                os._exit(0)
            elif words[0] == "await-break":
                say(client.await_break(float(words[1])))
            else:
                say("failed unknown command %s" % words[0])
        except Exception as e:  # the test reads the reason
            say("failed %s" % str(e).replace("\n", " "))


if __name__ == "__main__":
    main()
