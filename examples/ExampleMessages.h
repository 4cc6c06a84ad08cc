/*
 * The messages that the example plugins Hello and Echo exchange. Plugins that
 * talk to each other agree on message numbers and on what the parameter
 * points at; numbers from 101 to 110 are the simulator's own notifications,
 * so pick yours well away from them.
 */
#ifndef TVEK_EXAMPLE_MESSAGES_H
#define TVEK_EXAMPLE_MESSAGES_H

#define EXAMPLE_HELLO_SIGNATURE "tvek.examples.hello"
#define EXAMPLE_ECHO_SIGNATURE "tvek.examples.echo"

/* Echo to every plugin: Echo is enabled and listening. No parameter. */
#define EXAMPLE_MSG_ECHO_READY 0x7E570001
/* To Echo: the parameter is a zero-terminated text, valid during the call. */
#define EXAMPLE_MSG_PING 0x7E570002
/* From Echo to the sender of a ping: the same parameter, handed back. */
#define EXAMPLE_MSG_PONG 0x7E570003

#endif
