/* The helpers that the Ed25519 and SHA-512 files of the library call, for
 * the Windows build, which compiles those files alone. */
#include <stddef.h>
#include <stdlib.h>

void sodium_memzero(void *const pnt, const size_t len) {
  volatile unsigned char *p = (volatile unsigned char *)pnt;
  size_t i;
  for (i = 0; i < len; i++) p[i] = 0;
}

int sodium_memcmp(const void *const b1_, const void *const b2_, size_t len) {
  const volatile unsigned char *b1 = (const volatile unsigned char *)b1_;
  const volatile unsigned char *b2 = (const volatile unsigned char *)b2_;
  unsigned char d = 0;
  size_t i;
  for (i = 0; i < len; i++) d |= b1[i] ^ b2[i];
  return (1 & ((d - 1) >> 8)) - 1;
}

int sodium_is_zero(const unsigned char *n, const size_t nlen) {
  unsigned char d = 0;
  size_t i;
  for (i = 0; i < nlen; i++) d |= n[i];
  return 1 & ((d - 1) >> 8);
}

void sodium_misuse(void) { abort(); }

/* Only key generation draws random bytes, and this build makes no keys. */
void randombytes_buf(void *const buf, const size_t size) {
  (void)buf;
  (void)size;
  abort();
}
