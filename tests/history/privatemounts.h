#pragma once

// Whether the process has a mount namespace of its own, where tests may mount (root only).
bool PrivateMounts();
