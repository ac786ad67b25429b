#ifndef ZDJS_H
#define ZDJS_H
/* The JavaScript syntax check the script editor asks before a program becomes a setting.
 * A program is compiled (ECMAScript 5.1, Duktape) and never run. Names of functions the device
 * provides can be declared; they are kept, and a syntax check answers the same with or without
 * them. GUI thread only: the calls share no lock. */

#ifdef __cplusplus
extern "C" {
#endif

/* 1 when the `length` UTF-8 bytes at `text` compile as a program; 0 otherwise, also for a null
 * text with a positive length, a negative length, a program too large for the memory cap or a
 * check that could not get memory at all. */
int Zd_JSOK(const char *text, int length);
/* Declares one device-provided function name (zero-terminated UTF-8); a null name is ignored. */
void Zd_JSRegistrationFunction(const char *name);
/* Forgets every declared name. */
void Zd_JSUnRegistrationAll(void);

/* The number of names declared now. */
int Zd_JSRegisteredCount(void);
/* The most memory one check's heap may take (bytes; 0 restores the default of 256 MiB). A
 * program that needs more is refused. */
void Zd_JSSetHeapCap(unsigned long bytes);

#ifdef __cplusplus
}
#endif

#endif
