#pragma once
// Named blocks of shared memory backed by the page file. The module keeps one view per name and counts
// how many opens share it, so opening a name twice gives the same memory and needs two releases.

#include <cstdint>

#include "util/SyncObjects.h"
#include "util/UtilErrors.h"

ZV_DECLARE_EXCEPTION(ESharedMemError, EJclError)

// Locks the module's list of views until the returned reference is cleared or goes. After the module's
// finalisation the reference is empty and nothing is locked.
TInterfaceRef LockSharedMemoryList();

// Maps the block Name of Size bytes with the access mask (FILE_MAP_*) into Memory, creating it when no
// such block exists. Returns ERROR_ALREADY_EXISTS (183) when the block existed already, in this module or
// elsewhere, otherwise 0. A block that does not exist yet cannot be created with Size 0 (ESharedMemError);
// failed system calls raise EOSError.
uint32_t OpenSharedMemory(void*& Memory, const String& Name, uint32_t Size, uint32_t DesiredAccess);

// Gives up one open of the view at Memory: the last one unmaps it. Clears Memory and answers true; false
// (Memory unchanged) when this module did not open that view.
bool ReleaseSharedMemory(void*& Memory);
bool CloseSharedMemory(void*& Memory);

// Frees the library when the handle is set and clears it.
void ReleaseModuleHandle(HMODULE& Module);

// The module's start and end: after the end, no lock object is made any more and locking does nothing.
// Views still open at the end stay mapped until the process ends.
void InitSharedMemory();
void FinalizeSharedMemory();
