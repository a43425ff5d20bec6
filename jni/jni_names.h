// The names the Java binding's native methods go by. A JVM finds a native method by a name made
// from its Java package, class and method, so the package (a build setting) is pasted in front
// of each: DAX_JNI(CLSerial_sendCommand) is Java_<mangled package>_CLSerial_sendCommand.
#pragma once

#define DAX_JNI_PASTE(package, name) package##_##name
#define DAX_JNI_EXPAND(package, name) DAX_JNI_PASTE(package, name)
#define DAX_JNI(name) DAX_JNI_EXPAND(DAX_JNI_PACKAGE, name)

// The package as a JNI class path, for the classes the binding throws: "org/libdax/".
#define DAX_JAVA_CLASS(name) DAX_JAVA_PACKAGE_PATH "/" name
