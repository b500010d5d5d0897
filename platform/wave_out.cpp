/*
 * Gives WaveOut its default buffer allocation, which reports failure as null.
 */
#include "platform/wave_out.h"

#include <new>

std::unique_ptr<uint8_t[]> WaveOut::AllocateBuffers(size_t bytes)
{
    return std::unique_ptr<uint8_t[]>(new (std::nothrow) uint8_t[bytes]());
}
