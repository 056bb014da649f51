#!/usr/bin/env python3
"""Writes the hostile tar archives that the archive-manager test extracts.

Each of the first four tries to place a file outside the folder it is
extracted into; setuid.tar carries modes that must not be restored and
oversized.tar declares more data than any archive may hold.
Run from this folder; the .tar files are committed beside it.
"""
import io
import tarfile


def add_file(tar, name, data=b"escaped\n"):
    info = tarfile.TarInfo(name)
    info.size = len(data)
    info.mode = 0o644
    tar.addfile(info, io.BytesIO(data))


def write(path, build):
    with tarfile.open(path, "w", format=tarfile.USTAR_FORMAT) as tar:
        build(tar)


def dot_dot(tar):
    add_file(tar, "inside.txt", b"fine\n")
    add_file(tar, "../escape")


def absolute(tar):
    add_file(tar, "/tmp/zrm-absolute-escape")


def symlink_then_file(tar):
    link = tarfile.TarInfo("link")
    link.type = tarfile.SYMTYPE
    link.linkname = ".."
    tar.addfile(link)
    add_file(tar, "link/escape")


def hard_link(tar):
    link = tarfile.TarInfo("hard")
    link.type = tarfile.LNKTYPE
    link.linkname = "../outside.txt"
    tar.addfile(link)
    add_file(tar, "hard", b"overwritten\n")


write("dotdot.tar", dot_dot)
write("absolute.tar", absolute)
write("symlink.tar", symlink_then_file)
write("hardlink.tar", hard_link)


def privileged_modes(tar):
    folder = tarfile.TarInfo("archive")
    folder.type = tarfile.DIRTYPE
    folder.mode = 0o1777
    tar.addfile(folder)
    data = b"#!/bin/sh\n"
    tool = tarfile.TarInfo("archive/tool")
    tool.size = len(data)
    tool.mode = 0o6755
    tool.uname = tool.gname = "root"
    tar.addfile(tool, io.BytesIO(data))


def write_oversized(path):
    # One header declaring 4 GiB, then a single block of its data.
    info = tarfile.TarInfo("archive/Mixer.cfg")
    info.size = 4 * 1024 ** 3
    info.mode = 0o644
    with open(path, "wb") as out:
        out.write(info.tobuf(format=tarfile.USTAR_FORMAT) + bytes(512))


write("setuid.tar", privileged_modes)
write_oversized("oversized.tar")
