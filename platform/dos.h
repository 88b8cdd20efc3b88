// This is the platform layer: DOS services on the host. Everything above this
// folder is written against these headers and never against the host's own
// interfaces.
#ifndef CORVANE_PLATFORM_DOS_H
#define CORVANE_PLATFORM_DOS_H

#include "platform/console.h"
#include "platform/drives.h"
#include "platform/files.h"
#include "platform/host_config.h"
#include "platform/permissions.h"
#include "platform/process.h"
#include "platform/stream.h"

#endif
