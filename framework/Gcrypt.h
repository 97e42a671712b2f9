#pragma once
// libgcrypt needs one initialization per process before any other call. Every user of the library calls
// EnsureGcrypt() first; the first call does the set-up, later ones (from any thread) return at once.

// Initializes libgcrypt once: version check, no secure memory (the program keeps no long-lived secrets and
// must not depend on locked-memory limits), initialization finished, and a log handler that keeps the
// library's informational notes off stderr. Raises Exception when the library is older than required.
void EnsureGcrypt();
