#!/usr/bin/env python3
"""Writes the hostile tar archives that the archive-manager test extracts.

Each one tries to place a file outside the folder it is extracted into.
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
