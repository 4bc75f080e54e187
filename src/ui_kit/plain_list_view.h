#pragma once

class QListView;

namespace talv {

// Makes `view` a plain list of drawn items, as the node lists are: no selection, no editing,
// scrolled by pixels without scroll bars, no frame, on a transparent ground.
void makePlainListView(QListView *view);

} // namespace talv
