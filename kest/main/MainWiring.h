#pragma once
// Binds the controls, actions and the status timer of the main window to the
// handlers of the connection, the settings mirror and the carrier.
class TMain;

void BindCarrierHandlers(TMain& main);
// The modulation, sync, reference and levelling panels (called by the above).
void BindModulationHandlers(TMain& main);
