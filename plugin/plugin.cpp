// The plug-in file itself holds no code of its own: entry.cpp, linked whole from the component
// library, provides RegisterAPI_v6 and DllMain.
