// The system's file selector: the open and save dialogs and the folder browser, answering a
// file-selector request. The file system installs it behind the modal seam's defaults.
#pragma once

struct FFileSelectorRequest;

// Shows the dialog of the request's kind; true when the user confirmed a path (request.chosen).
bool runSystemFileSelector(FFileSelectorRequest& request);
void installSystemFileSelector();
