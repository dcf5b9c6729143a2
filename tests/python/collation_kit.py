"""The collation data the generator writes. A build runs it once into a folder beside the module;
a module from elsewhere has no such folder, and the data is made again where the caller says."""
import pathlib
import subprocess
import sys

import _tolvo

GENERATOR = pathlib.Path(__file__).resolve().parent.parent.parent / "scripts" / "gen_sertalo_data.py"
BUILT = pathlib.Path(_tolvo.__file__).resolve().parent.parent / "sertalo"


def built():
    """The folder the module's build generated, or None."""
    return BUILT if (BUILT / "embedded.cpp").is_file() else None


def generated(out):
    """A run of the generator into the folder `out`."""
    subprocess.run([sys.executable, str(GENERATOR), str(out)], check=True)
    return out


def built_or_generated(scratch):
    """What the module's data was made from: the build's folder, else a run into `scratch`."""
    return built() or generated(scratch)
