"""Scratch folders of the Python checks under the system's temporary folder, as the C++ tests'
ScratchFolder (scratch.h) makes them: one of this process's own, orrindale-test-<process id>-...,
made new and removed with all it holds when the block ends. A check's other files go into the
folder of its own in the build tree that CTest names for it."""
import os
import tempfile


def scratch_folder():
    """A fresh folder: `with scratch_folder() as path:`, or .name and .cleanup() in a test case."""
    return tempfile.TemporaryDirectory(prefix=f"orrindale-test-{os.getpid()}-")
