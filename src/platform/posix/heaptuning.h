#pragma once

// Big buffers (a folder of a hundred thousand files and its sort, a list of
// a million rows growing) are made by one thread and often freed by another.
// glibc raises its mmap threshold after the first such block is freed and
// from then on keeps every later one in some thread's heap, so a program's
// peak grew with its threads and never came down. Called once at start-up,
// before any thread: blocks from 256 KiB on are mapped and given back to the
// system when freed.
void giveBigBlocksBack();
