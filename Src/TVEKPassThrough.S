/*
 * The pass-through exports. Each is a tail jump through its host slot:
 *
 *     mov  gHooks(%rip), %r11
 *     jmp  *(8 * slot)(%r11)
 *
 * Nothing is pushed, no register that can carry an argument is touched, and
 * the return address stays the plugin's, so the slot sees exactly the call the
 * plugin made (stack arguments, a hidden result pointer, and %al of a variadic
 * call included) and returns straight to the plugin. %r11 is the one scratch
 * register the calling convention leaves free at a call. No export has a
 * signature here: the host and its plugins agree on it in the public headers.
 */

    .text

    /* Defined in TVEKHost.cpp; hidden, so a plain rip-relative load reaches it. */
    .hidden gHooks

#define TVEK_PASS_THROUGH(name, slot, field) \
    .globl name;                             \
    .type name, @function;                   \
    .p2align 4;                              \
name:                                        \
    movq gHooks(%rip), %r11;                 \
    jmp *(8 * (slot))(%r11);                 \
    .size name, . - name;

#include "TVEKPassThrough.def"

#undef TVEK_PASS_THROUGH

    .section .note.GNU-stack,"",@progbits
