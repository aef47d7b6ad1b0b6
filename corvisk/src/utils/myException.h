// The program's own exception: raised by the phasing model when its
// probabilities underflow or become NaN; the job that meets it reports the
// message through the log's error path.
#pragma once

#include <exception>
#include <string>

class myException : public std::exception {
public:
    explicit myException(std::string message) : msg(std::move(message)) {}
    virtual ~myException() throw() {}
    virtual const char* what() const throw() { return msg.c_str(); }

private:
    std::string msg;
};
