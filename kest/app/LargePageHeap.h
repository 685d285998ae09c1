#pragma once
// The start builds some 7 MiB of small objects (widgets, their palettes and
// connections) in the heap, each fresh 4 KiB page faulted in on its first
// touch; on the virtual machines the program runs on a fault costs 10 to
// 25 us, some 1,400 of them a start beyond a bare Qt window's. Called first
// thing in main(), this makes the heap grow now by 16 MiB, advised to be
// held in 2 MiB pages where the kernel offers them, and keep that much
// when it is trimmed, so the start faults a few large pages instead. The
// pages are taken only as they are touched. Under the address checker,
// whose heap is its own, it does nothing.
void HeapInLargePages();
