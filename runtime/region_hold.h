// Holding the region's freed blocks resident for a while.
#pragma once

// Between these, freed blocks all stay resident: a tree dropped for the next one to be
// built at once gives back no page that the new one would fault in again. The release
// gives back what lies resident beyond the slack. Holds nest.
void region_hold_freed();
void region_release_held();
