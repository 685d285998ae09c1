#pragma once
// Name of the component package, for version and diagnostics texts.
const char* TorvelComponentsName();
