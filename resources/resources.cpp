// Anchors the resource object library; the .qrc files beside it carry the data.
namespace velkor { int resourcesLinked = 1; }
