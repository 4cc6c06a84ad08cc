/*
 * The trace module's trampolines (TvekValidateTrace.c): stub i pushes i and
 * goes to the common entry, which saves the argument registers, asks
 * TvekTraceEnter for the real function (it writes the line and puts the
 * return address aside, leaving TvekTraceReturn in its place), restores the
 * registers and jumps there. On the way back TvekTraceReturn keeps the
 * result registers while TvekTraceLeave gives the return address back.
 */
    .text
    .globl TvekTraceStubs
    .hidden TvekTraceStubs
    .p2align 4
TvekTraceStubs:
    .set stub, 0
    .rept 1024
    .p2align 4
    .byte 0x68              /* push imm32: the stub's number */
    .long stub
    jmp TvekTraceCommon
    .set stub, stub + 1
    .endr

    .p2align 4
TvekTraceCommon:
    /* [rsp] the number, [rsp+8] the caller's return address; rsp is 16-aligned. */
    subq $192, %rsp
    movq %rdi, 0(%rsp)
    movq %rsi, 8(%rsp)
    movq %rdx, 16(%rsp)
    movq %rcx, 24(%rsp)
    movq %r8, 32(%rsp)
    movq %r9, 40(%rsp)
    movq %rax, 48(%rsp)
    movq %r10, 56(%rsp)
    movdqu %xmm0, 64(%rsp)
    movdqu %xmm1, 80(%rsp)
    movdqu %xmm2, 96(%rsp)
    movdqu %xmm3, 112(%rsp)
    movdqu %xmm4, 128(%rsp)
    movdqu %xmm5, 144(%rsp)
    movdqu %xmm6, 160(%rsp)
    movdqu %xmm7, 176(%rsp)
    movq 192(%rsp), %rdi
    leaq 200(%rsp), %rsi
    call TvekTraceEnter
    movq %rax, %r11
    movq 0(%rsp), %rdi
    movq 8(%rsp), %rsi
    movq 16(%rsp), %rdx
    movq 24(%rsp), %rcx
    movq 32(%rsp), %r8
    movq 40(%rsp), %r9
    movq 48(%rsp), %rax
    movq 56(%rsp), %r10
    movdqu 64(%rsp), %xmm0
    movdqu 80(%rsp), %xmm1
    movdqu 96(%rsp), %xmm2
    movdqu 112(%rsp), %xmm3
    movdqu 128(%rsp), %xmm4
    movdqu 144(%rsp), %xmm5
    movdqu 160(%rsp), %xmm6
    movdqu 176(%rsp), %xmm7
    addq $200, %rsp
    jmp *%r11

    .globl TvekTraceReturn
    .hidden TvekTraceReturn
    .p2align 4
TvekTraceReturn:
    /* Where the real function returns to; rsp is 16-aligned. */
    subq $48, %rsp
    movq %rax, 0(%rsp)
    movq %rdx, 8(%rsp)
    movdqu %xmm0, 16(%rsp)
    movdqu %xmm1, 32(%rsp)
    call TvekTraceLeave
    movq %rax, %r11
    movq 0(%rsp), %rax
    movq 8(%rsp), %rdx
    movdqu 16(%rsp), %xmm0
    movdqu 32(%rsp), %xmm1
    addq $48, %rsp
    jmp *%r11

    .section .note.GNU-stack,"",@progbits
