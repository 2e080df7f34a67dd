/* kestrovap2p: direct connections to a Kestrova NAS, served on loopback.
 * Every argument string is NUL-terminated UTF-8 and copied on entry. Every
 * returned string belongs to the caller until it is handed to KsvFree, once. */
#ifndef KESTROVAP2P_H
#define KESTROVAP2P_H

#include <stdint.h>

#if defined(_WIN32)
#define KSV_EXPORT __declspec(dllexport)
#else
#define KSV_EXPORT __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Runs one connect attempt (up to its overall limit, 45 s unless configured,
 * plus 3 s of clean-up); a JSON result document. */
KSV_EXPORT char *KsvConnect(const char *cfgJSON);
/* A handoff path for one NAS file of a session: {"ok":true,"path":"/h/..."}. */
KSV_EXPORT char *KsvHandoff(const char *sessionID, const char *fileID, int64_t expiresUnix);
/* Closes every session; returns when they are closed. */
KSV_EXPORT void KsvClose(void);
/* Closes the session kept under `id`; returns when it is closed. */
KSV_EXPORT void KsvCloseFor(const char *id);
/* {"nat_type": ...} after at most 10 s. */
KSV_EXPORT char *KsvProbeNAT(void);
/* The plain text "pong". */
KSV_EXPORT char *KsvPing(void);
/* Releases a string returned by the functions above; NULL does nothing. */
KSV_EXPORT void KsvFree(char *p);

#ifdef __cplusplus
}
#endif

#endif
