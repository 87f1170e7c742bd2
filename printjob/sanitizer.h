#pragma once
// KESP_ASAN is 1 in AddressSanitizer builds: the pooled allocators then hand
// out separate heap blocks so that the sanitizer sees every block.
#if defined(__SANITIZE_ADDRESS__)
#define KESP_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KESP_ASAN 1
#endif
#endif
#ifndef KESP_ASAN
#define KESP_ASAN 0
#endif
