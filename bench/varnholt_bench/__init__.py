"""The whole-program benchmark that bench/run drives: one module a job.

settings   where things are, the ways of running (two cores, pinned) and the targets
build      the release build of the programs measured
documents  the documents measured and the pixels each conversion must give
programs   the timed programs: Varnholt, the floors, ImageMagick, a baseline build
timing     one document's commands timed in a balanced order, each output checked
report     the tables, the peak memory and the targets
browser    the page in headless Chromium against the console program
micro      the micro-benchmarks and the threads' waits (perf trace)
main       the command line and the order of a run
"""
