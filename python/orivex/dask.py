"""Densities and statistics of data past one machine, on Dask.

Every function takes Dask arrays, or the columns (Series) of one Dask
dataframe, of trend and plunge in degrees, counts each block or partition
into a partial (orivex.partial_density, orivex.partial_statistics) where it
lies, and adds the partials up in a tree. The partials are exact sums, so
the result is bit for bit that of orivex.density or orivex.statistics of all
the data in one process, whatever the blocks, the scheduler or the order.
Any Dask scheduler does: the threaded one by default, or the cluster of a
dask.distributed Client.
"""

import glob as _glob
import os as _os

import dask as _dask
import dask.array as _da
import dask.dataframe as _dd
import numpy as _np
import pandas as _pd

import orivex as _orivex

__all__ = ["density", "statistics", "partial_density", "partial_statistics", "read_tables"]

# The partials added together in one task of the tree.
_SPLIT_EVERY = 8


def _density_part(trend, plunge, options):
    return _orivex.partial_density(_np.asarray(trend), _np.asarray(plunge), **options)


def _statistics_part(trend, plunge, kind, options):
    kind = None if kind is None else _np.asarray(kind)
    return _orivex.partial_statistics(_np.asarray(trend), _np.asarray(plunge), kind=kind,
                                      **options)


def _added(parts):
    # A block's part comes from map_blocks held in an object array.
    parts = [p.flat[0] if isinstance(p, _np.ndarray) else p for p in parts]
    return sum(parts[1:], parts[0])


def _tree(parts, split_every):
    split_every = max(2, int(split_every or _SPLIT_EVERY))
    while True:
        parts = [_dask.delayed(_added, pure=True)(parts[k:k + split_every])
                 for k in range(0, len(parts), split_every)]
        if len(parts) == 1:
            return parts[0]


def _block_part(*given, function, places, count, options):
    """function of one block of the arrays given (at places among count
    columns, None elsewhere), held in an object array of one element a
    dimension, as map_blocks gives a block back."""
    columns = [None] * count
    for place, value in zip(places, given):
        columns[place] = value
    held = _np.empty((1,) * given[0].ndim, dtype=object)
    held.flat[0] = function(*columns, options)
    return held


def _parts(function, columns, options):
    """The delayed part of every block: of a dataframe's partitions, one
    task a partition; of arrays, one task a block by map_blocks, into which
    Dask fuses the tasks that make the block (data generated or read on a
    worker are counted there, without being sent to another)."""
    if any(_is_frame_column(c) for c in columns if c is not None):
        blocks = _blocks(*columns)
        blocks = [[None] * len(blocks[0]) if b is None else b for b in blocks]
        return [_dask.delayed(function, pure=True)(*block, options) for block in zip(*blocks)]
    arrays = _aligned(*columns)
    places = [k for k, a in enumerate(arrays) if a is not None]
    present = [arrays[k] for k in places]
    if present[0].size == 0:
        return []
    held = _da.map_blocks(_block_part, *present, function=function, places=places,
                          count=len(columns), options=options, dtype=object,
                          chunks=tuple((1,) * n for n in present[0].numblocks),
                          meta=_np.empty((0,) * present[0].ndim, dtype=object))
    return list(held.to_delayed().ravel())


def _is_frame_column(value):
    return isinstance(value, _dd.Series)


def _aligned(*columns):
    """Arrays broadcast together, in the same chunks (None stays None)."""
    arrays = [None if c is None else _da.asarray(c) for c in columns]
    present = [a for a in arrays if a is not None]
    present = _da.broadcast_arrays(*present)
    chunks = present[0].chunks
    present = iter([a.rechunk(chunks) for a in present])
    return [None if a is None else next(present) for a in arrays]


def _blocks(*columns):
    """The partitions of one dataframe's columns, one list of delayed values
    per column (None stays None)."""
    given = [c for c in columns if c is not None]
    if not all(_is_frame_column(c) for c in given):
        raise TypeError("trend, plunge, kind: Series of one Dask dataframe, or arrays, "
                        "not both")
    counts = {c.npartitions for c in given}
    if len(counts) != 1:
        raise ValueError("trend, plunge, kind: the Series have different partitions")
    return [None if c is None else list(c.to_delayed()) for c in columns]


def _count(trend, plunge):
    """The number of data, known from the chunks or counted in one pass."""
    if _is_frame_column(trend):
        return int(_dask.compute(trend.size)[0])
    broadcast = _da.broadcast_arrays(_da.asarray(trend), _da.asarray(plunge))[0]
    if _np.isnan(broadcast.size):
        broadcast = broadcast.compute_chunk_sizes()
    return int(broadcast.size)


def partial_density(trend, plunge, *, method="cone", grid=50, sigma=3.0, average=True,
                    total=None, threads=1, split_every=None):
    """The delayed sum of the PartialDensity of every block. total, the
    number of all the data, is counted in a first pass when the method needs
    it (cone, kamb, fisher-kernel) and it is not given. threads: the threads
    each block is counted on (1: Dask shares the blocks among its workers)."""
    if total is None and method != "schmidt":
        total = _count(trend, plunge)
    options = dict(method=method, grid=grid, sigma=sigma, average=average, total=total,
                   threads=threads)
    parts = _parts(_density_part, [trend, plunge], options)
    if not parts:
        return _dask.delayed(_density_part)(_np.empty(0), _np.empty(0), options)
    return _tree(parts, split_every)


def density(trend, plunge, **options):
    """orivex.density of all the data (the same dict, bit for bit), counted
    block by block: keywords method, grid, sigma, average, total, threads,
    split_every as partial_density takes them."""
    return partial_density(trend, plunge, **options).compute().finish()


def partial_statistics(trend, plunge, kind=None, *, axis=None, threads=1, split_every=None):
    """The delayed sum of the PartialStatistics of every block, with the
    Fisher sums about axis when it is given."""
    options = dict(axis=axis, threads=threads)
    parts = _parts(_statistics_part, [trend, plunge, kind], options)
    if not parts:
        return _dask.delayed(_statistics_part)(_np.empty(0), _np.empty(0), None, options)
    return _tree(parts, split_every)


def statistics(trend, plunge, kind=None, *, threads=1, split_every=None):
    """The figures of orivex.statistics of all the data but the density
    (bit for bit), in two passes: the tensor, then the Fisher sums about its
    first eigenvector."""
    first = partial_statistics(trend, plunge, kind, threads=threads,
                               split_every=split_every).compute()
    axis = first.first_eigenvector()
    if axis is None:
        return first.finish()
    return partial_statistics(trend, plunge, kind, axis=axis, threads=threads,
                              split_every=split_every).compute().finish()


def _paths(paths_or_glob):
    if isinstance(paths_or_glob, (str, bytes, _os.PathLike)):
        text = _os.fsdecode(paths_or_glob)
        if _glob.has_magic(text):
            paths = sorted(_glob.glob(text))
            if not paths:
                raise FileNotFoundError("read_tables: no file matches " + text)
            return paths
        return [text]
    paths = [_os.fsdecode(p) for p in paths_or_glob]
    if not paths:
        raise ValueError("read_tables: no files given")
    return paths


def _table_frame(path, options):
    table = _orivex.read_table(path, **options)
    columns = {name: value for name, value in table.items()
               if isinstance(value, _np.ndarray) and value.ndim == 1}
    return _pd.DataFrame(columns)


def read_tables(paths_or_glob, meta=None, **options):
    """A Dask dataframe of the data of tables (CSV, TSV), one partition a
    file, each read by orivex.read_table with the keywords given (delimiter,
    decimal_comma, columns, convention, hemisphere, tolerance, normal_axes,
    where): the columns kind, trend, plunge, dip_direction, dip, symbol and
    the table's others. Without meta (an empty pandas DataFrame of the
    columns) the first file is read at once, by the scheduler, for the
    columns. A bad row stops the computation with the reader's ValueError,
    which names the file and the line."""
    paths = _paths(paths_or_glob)
    parts = [_dask.delayed(_table_frame, pure=True)(path, options) for path in paths]
    return _dd.from_delayed(parts, meta=meta, verify_meta=True)
