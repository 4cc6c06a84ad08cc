/*
 * The datarefs that the example plugin Stopwatch publishes and Readout reads.
 * Name your own datarefs after your plugin ("mycompany/myplugin/..."), so
 * that they never meet another publisher's names.
 */
#ifndef TVEK_EXAMPLE_DATAREFS_H
#define TVEK_EXAMPLE_DATAREFS_H

/* Float, read-only: simulator seconds the stopwatch has run. */
#define EXAMPLE_STOPWATCH_ELAPSED "tvek/examples/stopwatch/elapsed_sec"
/* Int, writable: 1 while the stopwatch runs; write 0 to stop it, 1 to go on. */
#define EXAMPLE_STOPWATCH_RUNNING "tvek/examples/stopwatch/running"

#endif
