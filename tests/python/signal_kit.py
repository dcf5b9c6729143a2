"""The start of the code of a child process that a test sends SIGINT.

A process started with SIGINT ignored (a background job, `nohup`, a runner that starts its jobs
so) hands that on to every process it starts, and the interpreter then keeps it ignored instead of
installing its own handler: the signal would never become KeyboardInterrupt, and the test would
wait out its whole call. A child's code that begins with INTERRUPTIBLE takes the interpreter's own
handler however the run was launched."""

INTERRUPTIBLE = "import signal\nsignal.signal(signal.SIGINT, signal.default_int_handler)\n"
