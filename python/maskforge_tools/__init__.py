"""maskforge and edgefill in-process, on numpy arrays.

The C library libmaskforge_tools through ctypes, one function per C call:
images are numpy arrays of shape (height, width, 4) and dtype uint8 (red,
green, blue, alpha; rows top first), and every result is the bytes the tools
write. A failure raises maskforge_tools.Error, whose ``status`` is the C
status name ("not an image", "damaged", ...). The work runs without the GIL
(ctypes releases it for every foreign call), so a thread pool runs as many
images at once as it has threads.

    import maskforge_tools as mft
    sprite = mft.load("sprite.png")                 # or mft.load(png_bytes)
    mask = mft.mask(sprite, scale=0.5, radius=2)    # maskforge sprite.png m.png 0.5 2
    mft.fill(sprite)                                # edgefill sprite.png, in place
    mft.save(sprite, "sprite.png")
    qoi = mft.encode(mask, "qoi")
"""
import ctypes
import os

import numpy

__all__ = ["Error", "load", "mask", "fill", "encode", "save", "version", "__version__"]

_LOAD_READ_QOI = 1
_LOAD_REFUSE_ANIMATION = 2
_FORMATS = {"png": 0, "qoi": 1}
_FILL_MODES = {"wavefront": 0, "distance": 1}


class _Image(ctypes.Structure):
    _fields_ = [("pixels", ctypes.POINTER(ctypes.c_uint8)), ("width", ctypes.c_uint32),
                ("height", ctypes.c_uint32), ("stride", ctypes.c_size_t)]


def _library_candidates():
    here = os.path.dirname(os.path.abspath(__file__))
    names = ["maskforge_tools.dll", "libmaskforge_tools.dll"] if os.name == "nt" else ["libmaskforge_tools.so.1"]
    # Beside the module (a pip install), where cmake --install put the library, then the loader's search.
    paths = [os.path.join(here, name) for name in names]
    try:
        from . import _installed  # written by cmake --install
        paths.append(_installed.LIBRARY)
    except ImportError:
        pass
    return paths + names


def _open_library():
    errors = []
    for candidate in _library_candidates():
        if os.path.isabs(candidate) and not os.path.exists(candidate):
            continue
        try:
            return ctypes.CDLL(candidate)
        except OSError as error:
            errors.append(str(error))
    raise ImportError("maskforge_tools: the C library libmaskforge_tools was not found: " + "; ".join(errors))


_lib = _open_library()
_image_p = ctypes.POINTER(_Image)
_lib.mft_status_name.restype = ctypes.c_char_p
_lib.mft_status_name.argtypes = [ctypes.c_int]
_lib.mft_version.restype = ctypes.c_char_p
_lib.mft_version.argtypes = []
_lib.mft_free.restype = None
_lib.mft_free.argtypes = [ctypes.c_void_p]
_lib.mft_load_file.argtypes = [ctypes.c_char_p, ctypes.c_uint, _image_p]
_lib.mft_load_memory.argtypes = [ctypes.c_void_p, ctypes.c_size_t, ctypes.c_uint, _image_p]
_lib.mft_mask.argtypes = [_image_p, ctypes.c_float, ctypes.c_int32, ctypes.c_float, _image_p]
_lib.mft_fill.argtypes = [_image_p, ctypes.c_int]
_lib.mft_encode.argtypes = [_image_p, ctypes.c_int, ctypes.POINTER(ctypes.POINTER(ctypes.c_uint8)),
                            ctypes.POINTER(ctypes.c_size_t)]
_lib.mft_save.argtypes = [_image_p, ctypes.c_int, ctypes.c_char_p]
for _function in (_lib.mft_load_file, _lib.mft_load_memory, _lib.mft_mask, _lib.mft_fill, _lib.mft_encode,
                  _lib.mft_save):
    _function.restype = ctypes.c_int


class Error(Exception):
    """A call the library refused: ``status`` is its name, ``code`` its mft_status value."""

    def __init__(self, code, what):
        self.code = code
        self.status = _lib.mft_status_name(code).decode()
        super().__init__("%s: %s" % (what, self.status))


def _check(code, what):
    if code != 0:
        raise Error(code, what)


def version():
    """The C library's version, "MAJOR.MINOR.PATCH"."""
    return _lib.mft_version().decode()


__version__ = version()


def _path_bytes(path):
    return os.fsencode(os.fspath(path))


def _view(array, writable):
    """The C image of `array`, which must be (height, width, 4) uint8 with
    packed pixels (rows may lie any positive distance apart)."""
    if not isinstance(array, numpy.ndarray):
        raise TypeError("an image is a numpy array of shape (height, width, 4) and dtype uint8, not %s"
                        % type(array).__name__)
    if array.dtype != numpy.uint8 or array.ndim != 3 or array.shape[2] != 4:
        raise TypeError("an image is a numpy array of shape (height, width, 4) and dtype uint8, not %s %s"
                        % (array.shape, array.dtype))
    if writable and not array.flags.writeable:
        raise ValueError("the image is read-only, and fill works in place")
    height, width = array.shape[0], array.shape[1]
    packed = array.strides[2] == 1 and array.strides[1] == 4 and array.strides[0] >= 4 * width
    if not packed and height > 0 and width > 0:
        if writable:
            raise ValueError("fill works in place on pixels packed within their rows (strides (>= 4 * width, 4, 1)); "
                             "these have strides %s" % (array.strides,))
        array = numpy.ascontiguousarray(array)
    image = _Image(array.ctypes.data_as(ctypes.POINTER(ctypes.c_uint8)), width, height,
                   array.strides[0] if height > 1 else 4 * width)
    return image, array  # the array the view points into, kept alive by the caller


def _adopt(image):
    """A numpy array holding the library image's pixels; the library's buffer is released."""
    try:
        out = numpy.empty((image.height, image.width, 4), numpy.uint8)
        ctypes.memmove(out.ctypes.data, image.pixels, image.height * image.stride)
        return out
    finally:
        _lib.mft_free(image.pixels)


def load(source, *, read_qoi=False, refuse_animation=False):
    """Decodes an image file to a new (height, width, 4) uint8 array.

    ``source`` is a path (str or os.PathLike) or the file's bytes
    (bytes, bytearray, memoryview or a uint8 array). The formats and checks
    are the tools': ``read_qoi`` reads QOI files as maskforge does (else they
    are "not an image", as for edgefill), ``refuse_animation`` refuses an APNG
    or a GIF of more than one frame ("animated") as edgefill does."""
    flags = (_LOAD_READ_QOI if read_qoi else 0) | (_LOAD_REFUSE_ANIMATION if refuse_animation else 0)
    image = _Image()
    if isinstance(source, (str, os.PathLike)):
        _check(_lib.mft_load_file(_path_bytes(source), flags, ctypes.byref(image)), "load %s" % os.fspath(source))
    else:
        data = numpy.frombuffer(source, numpy.uint8) if not isinstance(source, numpy.ndarray) else source
        data = numpy.ascontiguousarray(data).reshape(-1).view(numpy.uint8)
        _check(_lib.mft_load_memory(data.ctypes.data if data.size else None, data.size, flags, ctypes.byref(image)),
               "load from memory")
    return _adopt(image)


def mask(image, scale=0.5, radius=0, sigma=0.0):
    """maskforge's coverage mask of ``image`` as a new array: the pixels
    `maskforge in out scale radius sigma` writes (sigma 0 stands for the radius)."""
    source, keep = _view(image, False)
    out = _Image()
    _check(_lib.mft_mask(ctypes.byref(source), scale, radius, sigma, ctypes.byref(out)), "mask")
    del keep
    return _adopt(out)


def fill(image, fast=False):
    """edgefill's fill of ``image``, in place (``fast``: edgefill --fast)."""
    view, keep = _view(image, True)
    _check(_lib.mft_fill(ctypes.byref(view), _FILL_MODES["distance" if fast else "wavefront"]), "fill")
    del keep


def _format_code(format):
    try:
        return _FORMATS[format.lower()]
    except (KeyError, AttributeError):
        raise ValueError("format is 'png' or 'qoi', not %r" % (format,)) from None


def encode(image, format="png"):
    """``image`` encoded as "png" or "qoi": the bytes the tools write, as bytes."""
    view, keep = _view(image, False)
    data = ctypes.POINTER(ctypes.c_uint8)()
    size = ctypes.c_size_t()
    _check(_lib.mft_encode(ctypes.byref(view), _format_code(format), ctypes.byref(data), ctypes.byref(size)),
           "encode")
    del keep
    try:
        return ctypes.string_at(data, size.value)
    finally:
        _lib.mft_free(data)


def save(image, path, format=None):
    """Writes ``image`` to ``path`` through the tools' safe save (the file is
    replaced only once completely written; on failure it is as it was). The
    format is "png" or "qoi"; by default QOI when the name ends in ".qoi",
    as maskforge decides, else PNG."""
    name = _path_bytes(path)
    if format is None:
        format = "qoi" if name.endswith(b".qoi") else "png"
    view, keep = _view(image, False)
    _check(_lib.mft_save(ctypes.byref(view), _format_code(format), name), "save %s" % os.fspath(path))
    del keep
