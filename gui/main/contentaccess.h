// What a screen reader gets of the content list: the list shows only the view
// of the chosen style (the other stays hidden and says nothing), and the grid
// of the icon, small-icon and list styles is a list whose items are its rows,
// each with its name, the other columns as its description, its place on the
// screen, its selection and focus, and actions to open, select and focus it.
// Items are made only for the rows asked about, so a folder of a million
// files costs nothing until a reader walks it.
#pragma once

class ContentGrid;
class QAccessibleInterface;
class QObject;
class QString;

// The factory for ContentList and ContentGrid; installed once, by the first
// content list made.
QAccessibleInterface* ContentAccessibleFactory(const QString& className, QObject* object);
void InstallContentAccessibles();
// The grid's rows changed (a new folder, a sort): items handed out before
// stand for other rows now and are dropped.
void ForgetContentItems(ContentGrid* grid);
