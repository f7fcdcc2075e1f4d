"""Equal-area stereonets of orientation data: the ORIVEX library on numpy
arrays of degrees.

Everything is the native module's (orivex._orivex); orivex.dask counts
densities and statistics of data spread over a Dask cluster."""

from ._orivex import *  # noqa: F401,F403
from ._orivex import __doc__ as _native_doc  # noqa: F401
