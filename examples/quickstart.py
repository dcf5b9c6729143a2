"""A first look at Tolvo from Python."""
import _tolvo

print("tolvo", _tolvo.__version__)
