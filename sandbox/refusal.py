"""A request the service refuses at once, with its HTTP status and error code."""


class Rejected(Exception):
    def __init__(self, status, error_code, message, technical=()):
        super().__init__(message)
        self.status, self.error_code, self.message = status, error_code, message
        self.technical = list(technical)  # (resultCode, errorCode, message) of each technical validation message
