/*
 * Declares descriptor calls under their Windows names, implemented over dup2 and fileno.
 */
#ifndef TAVRIN_WIN32_SHIM_IO_H_
#define TAVRIN_WIN32_SHIM_IO_H_
#include <stdio.h>

#ifdef __cplusplus
extern "C" {
#endif
int _dup2(int fd1, int fd2);
int _fileno(FILE* stream);
#ifdef __cplusplus
}
#endif

#endif  // TAVRIN_WIN32_SHIM_IO_H_
