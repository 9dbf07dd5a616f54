// calyx/crc.cpp -- CRC-32C of the file's parts: SSE 4.2 where the CPU has it, else software.
//
// CRC-32C is the Castagnoli polynomial, reflected. The software path slices by 8; both paths give
// the same value.
#include "calyxInternal.h"

#include <cpuid.h>
#include <nmmintrin.h>

namespace calyx {
namespace {

uint32_t g_crcTable[8][256];
int g_nCrcMode = 0;     // the path crc32Update takes: 0 not chosen yet, 1 software, 2 SSE 4.2
int g_nCpuCrcMode = 0;  // the path the CPU allows: 1 software, 2 SSE 4.2 (0 until crcInit)

void crcInit() {
  for (uint32_t i = 0; i < 256; i++) {
    uint32_t c = i;
    for (int k = 0; k < 8; k++) c = (c & 1) ? 0x82F63B78u ^ (c >> 1) : c >> 1;
    g_crcTable[0][i] = c;
  }
  for (uint32_t i = 0; i < 256; i++)
    for (int t = 1; t < 8; t++)
      g_crcTable[t][i] = (g_crcTable[t - 1][i] >> 8) ^ g_crcTable[0][g_crcTable[t - 1][i] & 0xFF];
  unsigned a = 0, b = 0, c = 0, d = 0;
  g_nCpuCrcMode = (__get_cpuid(1, &a, &b, &c, &d) && (c & bit_SSE4_2)) ? 2 : 1;
  g_nCrcMode = g_nCpuCrcMode;
}

uint32_t crc32cSoft(uint32_t crc, const unsigned char *p, size_t n) {
  crc = ~crc;
  while (n >= 8) {
    uint32_t lo, hi;
    memcpy(&lo, p, 4);
    memcpy(&hi, p + 4, 4);
    lo ^= crc;
    crc = g_crcTable[7][lo & 0xFF] ^ g_crcTable[6][(lo >> 8) & 0xFF] ^
          g_crcTable[5][(lo >> 16) & 0xFF] ^ g_crcTable[4][lo >> 24] ^
          g_crcTable[3][hi & 0xFF] ^ g_crcTable[2][(hi >> 8) & 0xFF] ^
          g_crcTable[1][(hi >> 16) & 0xFF] ^ g_crcTable[0][hi >> 24];
    p += 8;
    n -= 8;
  }
  while (n--) crc = g_crcTable[0][(crc ^ *p++) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

__attribute__((target("sse4.2"))) uint32_t crc32cHard(uint32_t crc, const unsigned char *p,
                                                       size_t n) {
  unsigned long long c = (uint32_t)~crc;
  while (n >= 8) {
    unsigned long long v;
    memcpy(&v, p, 8);
    c = _mm_crc32_u64(c, v);
    p += 8;
    n -= 8;
  }
  uint32_t c32 = (uint32_t)c;
  while (n--) c32 = _mm_crc32_u8(c32, *p++);
  return ~c32;
}

}  // namespace

// Continues a CRC: start with crc = 0.
uint32_t crc32Update(uint32_t crc, const unsigned char *p, size_t n) {
  if (!g_nCrcMode) crcInit();
  return g_nCrcMode == 2 ? crc32cHard(crc, p, n) : crc32cSoft(crc, p, n);
}

int crcForceSoftware(int bForce) {
  if (!g_nCrcMode) crcInit();
  g_nCrcMode = bForce ? 1 : g_nCpuCrcMode;
  return g_nCrcMode;
}

}  // namespace calyx
