#pragma once

// Grows the process's descriptor table to hold at least `count` descriptors
// (within RLIMIT_NOFILE), before the threads that will open them start.
// The kernel grows the table by doubling, and while more than one thread
// shares it each growth waits for an RCU grace period, during which every
// thread that opens or closes a descriptor waits too: a walk that starts
// from a shell's 64-slot table would stall four or five times on its way to
// a few hundred open folders. The table never shrinks, so growing it once
// up front costs at most one such wait.
void reserveDescriptorSlots(int count);
